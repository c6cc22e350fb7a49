/*
 * Collects what a batch of reports needs (traces, an output place, pass/fail limits) in a modal
 * dialog and hands it back as a BatchRequest. askBatch() drives it: rememberedBatch() supplies the
 * starting values, setRequest() puts them into the widgets, and after acceptance request() reads
 * the widgets and rememberBatch() keeps the answer. The last accepted request lives in a
 * function-local static for this run, while the limits listed in kLimitKeys also go through the
 * settings. updateOk() gates the OK button and has to run after each change to the trace list or
 * the output text.
 */
#include "app/batchDialog.h"

#include "app/settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace app {
namespace {

// The request accepted last in this run of the program.
std::optional<BatchRequest>& lastRequest()
{
    // Built empty on the first call. Callers get a reference, so rememberBatch() replaces the
    // stored request by plain assignment.
    static std::optional<BatchRequest> last;
    return last;
}

// Pairs a settings key with the BatchRequest field it holds, so that loading and saving loop over
// the same rows and cannot drift apart.
struct LimitKey {
    const char* key;
    std::optional<double> BatchRequest::*member;
};
// setRequest() walks this table by index next to its own list of widgets, so the order of the rows
// matters there.
constexpr LimitKey kLimitKeys[] = {
    {kMaxSpliceLossKey, &BatchRequest::maxSpliceLoss},
    {kMaxReflectanceKey, &BatchRequest::maxReflectance},
    {kMaxTotalLossKey, &BatchRequest::maxTotalLoss},
};

} // namespace

BatchRequest rememberedBatch()
{
    // Once a request has been accepted in this run, the settings are no longer read: the copy in
    // memory also has the traces and the output.
    if (lastRequest())
        return *lastRequest();
    BatchRequest request;
    for (const LimitKey& key : kLimitKeys)
        request.*key.member = storedNumber(key.key);
    return request;
}

void rememberBatch(const BatchRequest& request)
{
    lastRequest() = request;
    // A limit that is off is passed on as an empty optional, not as 0, which would be a real
    // limit.
    for (const LimitKey& key : kLimitKeys)
        storeNumber(key.key, request.*key.member);
}

BatchDialog::BatchDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QLatin1String("Batch report"));
    auto* layout = new QVBoxLayout(this);

    auto* tracesBox = new QGroupBox(QStringLiteral("Traces"), this);
    auto* tracesLayout = new QVBoxLayout(tracesBox);
    traces_ = new QListWidget(tracesBox);
    traces_->setObjectName(QStringLiteral("batchTraces"));
    traces_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tracesLayout->addWidget(traces_);
    auto* traceButtons = new QHBoxLayout;
    auto* addFiles = new QPushButton(QStringLiteral("Add files…"), tracesBox);
    auto* addFolder = new QPushButton(QStringLiteral("Add folder…"), tracesBox);
    auto* remove = new QPushButton(QStringLiteral("Remove"), tracesBox);
    traceButtons->addWidget(addFiles);
    traceButtons->addWidget(addFolder);
    traceButtons->addWidget(remove);
    traceButtons->addStretch();
    tracesLayout->addLayout(traceButtons);
    recursive_ = new QCheckBox(QStringLiteral("Include the folders' sub-folders"), tracesBox);
    tracesLayout->addWidget(recursive_);
    layout->addWidget(tracesBox);
    connect(addFiles, &QPushButton::clicked, this, &BatchDialog::addFiles);
    connect(addFolder, &QPushButton::clicked, this, &BatchDialog::addFolder);
    connect(remove, &QPushButton::clicked, this, [this] {
        // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a
        // separate list of pointers, so the deletions don't disturb the loop.
        qDeleteAll(traces_->selectedItems());
        updateOk();
    });

    auto* outputBox = new QGroupBox(QStringLiteral("Output"), this);
    auto* outputLayout = new QVBoxLayout(outputBox);
    toFolder_ = new QRadioButton(QStringLiteral("One report per trace, in a folder"), outputBox);
    toCombined_ = new QRadioButton(QStringLiteral("One combined PDF with a summary"), outputBox);
    toFolder_->setChecked(true);
    outputLayout->addWidget(toFolder_);
    outputLayout->addWidget(toCombined_);
    auto* outputRow = new QHBoxLayout;
    output_ = new QLineEdit(outputBox);
    output_->setObjectName(QStringLiteral("batchOutput"));
    auto* browse = new QPushButton(QStringLiteral("Choose…"), outputBox);
    outputRow->addWidget(output_);
    outputRow->addWidget(browse);
    outputLayout->addLayout(outputRow);
    layout->addWidget(outputBox);
    connect(browse, &QPushButton::clicked, this, &BatchDialog::chooseOutput);
    connect(output_, &QLineEdit::textChanged, this, &BatchDialog::updateOk);
    // A folder path makes no sense as a PDF name, nor the reverse, so switching the kind of output
    // empties the field. The two buttons share a parent and exclude each other, so this one signal
    // covers a switch in either direction.
    connect(toFolder_, &QRadioButton::toggled, this, [this] { output_->clear(); });

    auto* limitsBox = new QGroupBox(QStringLiteral("Pass/fail limits"), this);
    auto* limits = new QFormLayout(limitsBox);
    // limitBox() fills in the check box pointer as well as returning the spin box, so it has to
    // run before the addRow() that uses both.
    splice_ = limitBox(useSplice_, QStringLiteral("Splice loss above (dB)"), 0.5, 0, 50);
    reflectance_ = limitBox(useReflectance_, QStringLiteral("Reflectance above (dB)"), -35, -100, 0);
    total_ = limitBox(useTotal_, QStringLiteral("Total loss above (dB)"), 10, 0, 200);
    limits->addRow(useSplice_, splice_);
    limits->addRow(useReflectance_, reflectance_);
    endReflectance_ = limitBox(useEndReflectance_, QStringLiteral("End reflectance above (dB)"), -40, -100, 0);
    limits->addRow(useTotal_, total_);
    limits->addRow(useEndReflectance_, endReflectance_);
    layout->addWidget(limitsBox);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Write reports"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);
    // Leaves OK disabled at first, as the list and the output are empty. It needs buttons_, so
    // nothing further up may change the output text, whose signal is already connected to
    // updateOk().
    updateOk();
}

// Makes a check box and a spin box that can only be edited while the box is ticked. The check box
// comes back through the reference to the caller's pointer.
QDoubleSpinBox* BatchDialog::limitBox(QCheckBox*& enabled, const QString& label, double value, double low, double high)
{
    enabled = new QCheckBox(label, this);
    auto* box = new QDoubleSpinBox(this);
    // The range has to precede the value: a new spin box runs from 0 to 99.99, so a starting value
    // of -35 would be clamped to 0.
    box->setRange(low, high);
    box->setDecimals(2);
    box->setSingleStep(0.05);
    box->setValue(value);
    // Matches the unticked check box, because toggled fires only on a change and would not set
    // this first state.
    box->setEnabled(false);
    connect(enabled, &QCheckBox::toggled, box, &QWidget::setEnabled);
    return box;
}

void BatchDialog::addFiles()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Traces"), rememberedFolder(kOpenFolderKey),
        QStringLiteral("OTDR trace files .sor (%1)").arg(QLatin1String(kTraceFilePattern)));
    // Cancelling gives an empty list, so nothing is added. A file chosen twice is listed twice.
    for (const auto& file : files)
        traces_->addItem(file);
    updateOk();
}

void BatchDialog::addFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Folder of traces"), rememberedFolder(kOpenFolderKey));
    // A folder goes into the same list as the files and is told apart only by its path.
    if (!folder.isEmpty())
        traces_->addItem(folder);
    updateOk();
}

void BatchDialog::chooseOutput()
{
    const QString start = rememberedFolder(kSaveFolderKey);
    const QString chosen =
        toFolder_->isChecked()
            ? QFileDialog::getExistingDirectory(this, QStringLiteral("Folder for the reports"), start)
            : QFileDialog::getSaveFileName(this, QStringLiteral("Combined report"), start,
                                           QStringLiteral("PDF documents (%1)").arg(QLatin1String(kReportFilePattern)));
    // Setting the text triggers updateOk() through textChanged. Cancelling keeps the earlier
    // output.
    if (!chosen.isEmpty())
        output_->setText(chosen);
}

void BatchDialog::updateOk()
{
    // Trimmed as in request(), so an output of blanks alone doesn't enable the button.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(traces_->count() > 0 && !output_->text().trimmed().isEmpty());
}

BatchRequest BatchDialog::request() const
{
    BatchRequest r;
    for (int i = 0; i < traces_->count(); ++i)
        r.traces << traces_->item(i)->text();
    r.recursive = recursive_->isChecked();
    // Only one of the two output fields is filled; setRequest() later tells the mode from whether
    // combinedFile is empty.
    if (toFolder_->isChecked())
        r.outputFolder = output_->text().trimmed();
    else
        r.combinedFile = output_->text().trimmed();
    // An unticked limit stays nullopt although its spin box still shows a number, such as the
    // initial 0.5.
    if (useSplice_->isChecked())
        r.maxSpliceLoss = splice_->value();
    if (useReflectance_->isChecked())
        r.maxReflectance = reflectance_->value();
    if (useTotal_->isChecked())
        r.maxTotalLoss = total_->value();
    if (useEndReflectance_->isChecked())
        r.maxEndReflectance = endReflectance_->value();
    return r;
}

void BatchDialog::setRequest(const BatchRequest& request)
{
    traces_->clear();
    traces_->addItems(request.traces);
    recursive_->setChecked(request.recursive);
    // The mode is set before the text because a switch clears the output field. With "all.pdf" as
    // combined file, the switch from folder to combined empties the field and the next statement
    // fills it; the other way round the name would be lost.
    const bool combined = !request.combinedFile.isEmpty();
    (combined ? toCombined_ : toFolder_)->setChecked(true);
    output_->setText(combined ? request.combinedFile : request.outputFolder);
    // Entry i belongs to row i of kLimitKeys: index 1 is reflectance in both. A new row there
    // needs an entry here at the same place, or the loop reads past the end.
    const std::pair<QCheckBox*, QDoubleSpinBox*> boxes[] = {
        {useSplice_, splice_}, {useReflectance_, reflectance_}, {useTotal_, total_}};
    for (std::size_t i = 0; i < std::size(kLimitKeys); ++i) {
        const auto value = request.*kLimitKeys[i].member;
        boxes[i].first->setChecked(value.has_value());
        // Without a limit the spin box keeps its number as a suggestion for when the box is
        // ticked.
        if (value)
            boxes[i].second->setValue(*value);
    }
    updateOk();
}

std::optional<BatchRequest> askBatch(QWidget* parent)
{
    BatchDialog dialog(parent);
    dialog.setRequest(rememberedBatch());
    // Cancelling returns before rememberBatch(), so the previously accepted request stays the
    // starting point.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    rememberBatch(dialog.request());
    return dialog.request();
}

} // namespace app
