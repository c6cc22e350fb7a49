// The dialog behind "Batch report…": traces, output and pass/fail limits.
#pragma once

#include "app/dialogs.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace app {

class BatchDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchDialog(QWidget* parent = nullptr);
    BatchRequest request() const;
    // Fills the dialog with an earlier request.
    void setRequest(const BatchRequest& request);

private:
    void addFiles();
    void addFolder();
    void chooseOutput();
    void updateOk();
    QDoubleSpinBox* limitBox(QCheckBox*& enabled, const QString& label, double value, double low, double high);

    QListWidget* traces_ = nullptr;
    QCheckBox* recursive_ = nullptr;
    QRadioButton* toFolder_ = nullptr;
    QRadioButton* toCombined_ = nullptr;
    QLineEdit* output_ = nullptr;
    QCheckBox* useSplice_ = nullptr;
    QCheckBox* useReflectance_ = nullptr;
    QCheckBox* useTotal_ = nullptr;
    QCheckBox* useEndReflectance_ = nullptr;
    QDoubleSpinBox* splice_ = nullptr;
    QDoubleSpinBox* reflectance_ = nullptr;
    QDoubleSpinBox* total_ = nullptr;
    QDoubleSpinBox* endReflectance_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// Shows the dialog, filled as it was last accepted; the request, or nullopt on "Cancel".
std::optional<BatchRequest> askBatch(QWidget* parent);

// What the dialog starts with: the last accepted request of this run, or else only
// the limits of an earlier run (in the settings).
BatchRequest rememberedBatch();
// Keeps the request for this run and its limits for the next ones.
void rememberBatch(const BatchRequest& request);

} // namespace app
