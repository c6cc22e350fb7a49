// The main window "OTDR Report": the tabs "File", "Parameters" and "Plot" with the
// fifteen-row form. The widgets only call the workflows.
#pragma once

#include "app/dialogs.h"
#include "app/workflows.h"
#include "report/report.h"

#include <QWidget>

#include <vector>

class QAction;

namespace app {

inline constexpr int kWindowWidth = 700;
inline constexpr int kWindowHeight = 500;
inline constexpr int kPlotViewWidth = 1920; // the plot view's size before a trace is opened
inline constexpr int kPlotViewHeight = 782;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Dialogs dialogs, QWidget* parent = nullptr);

    const WindowParts& parts() const { return parts_; }
    const std::vector<report::EventRow>& eventRows() const { return eventRows_; }
    QAction* recordTimeButton() const { return recordTimeButton_; }

private:
    QWidget* buildParametersForm();
    QLineEdit* addRow(QWidget* form, const char* label, const char* name);
    void bindPreference(QLineEdit* entry, const char* key);

    Dialogs dialogs_;
    std::vector<report::EventRow> eventRows_;
    form::TraceFormValues traceValues_;
    WindowParts parts_;
    QAction* recordTimeButton_ = nullptr;
};

} // namespace app
