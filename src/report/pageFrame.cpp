#include "report/pageFrame.h"

#include "report/report.h"

#include <algorithm>

namespace report {

namespace {

constexpr double kFooterGap = 2;              // mm from the page-break line to the footer's rule
constexpr double kFooterHeight = 4;           // mm, the footer's cell
constexpr double kFooterPoints = 8;           // the footer's text
constexpr char kSeparator[] = "   \u00b7   "; // between the footer's texts (in Windows-1252 too)

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

void drawFooter(pdf::Document& doc, const PageFooter& footer, int page, int pages)
{
    const double width = doc.pageWidth() - doc.leftMargin() - doc.rightMargin();
    doc.setFont(pdf::FontStyle::Regular, kFooterPoints);
    doc.setTextColor(0, 0, 0);
    const std::string number = "Page " + std::to_string(page) + " of " + std::to_string(pages);
    const double numberWidth = doc.stringWidth(number) + 2 * doc.cellMargin();
    const double leftWidth = width - numberWidth;
    const double inner = leftWidth - 2 * doc.cellMargin();
    const auto line = [&footer](const std::string& instrument) {
        return joined({footer.fileName, instrument.empty() ? std::string() : "Instrument: " + instrument,
                       footer.operatorName.empty() ? std::string() : "Operator: " + footer.operatorName},
                      kSeparator);
    };
    // A long instrument gives way first, so that the file and the operator stay whole.
    std::string instrument = footer.instrument;
    if (!instrument.empty() && doc.stringWidth(line(instrument)) > inner) {
        const double room = inner - (doc.stringWidth(line("x")) - doc.stringWidth("x"));
        instrument = room > 0 ? fitOnOneLine(doc, instrument, room) : std::string();
    }
    const std::string left = line(instrument);
    doc.setXY(doc.leftMargin(), doc.pageBreakTrigger() + kFooterGap);
    // A thin rule over the whole width sets the footer off from the page.
    doc.cell(leftWidth, kFooterHeight, fitOnOneLine(doc, left, inner), pdf::Border::Top, pdf::Next::Right,
             pdf::Align::Left);
    doc.cell(numberWidth, kFooterHeight, number, pdf::Border::Top, pdf::Next::Right, pdf::Align::Right);
}

} // namespace

std::string instrumentText(const std::string& maker, const std::string& model, const std::string& serial,
                           const std::string& module, const std::string& moduleSerial)
{
    std::string text = joined({maker, model, serial.empty() ? std::string() : "SN " + serial}, " ");
    const std::string moduleText = joined({module, moduleSerial.empty() ? std::string() : "SN " + moduleSerial}, " ");
    if (!moduleText.empty())
        text = joined({text, "module " + moduleText}, ", ");
    return text;
}

void drawPageFrames(pdf::Document& doc, const std::vector<PageSpan>& spans)
{
    const int pages = doc.pageCount();
    if (pages == 0)
        return;
    const double x = doc.x();
    const double y = doc.y();
    // The frames sit in the margins: nothing here may start a page of its own.
    const bool autoBreak = doc.autoPageBreak();
    const double bottomMargin = doc.pageHeight() - doc.pageBreakTrigger();
    doc.setAutoPageBreak(false, bottomMargin);
    for (const PageSpan& span : spans) {
        for (int page = std::max(1, span.first); page <= std::min(span.last, pages); ++page) {
            doc.goToPage(page);
            if (page > span.first)
                drawTitle(doc, span.title);
            drawFooter(doc, span.footer, page, pages);
        }
    }
    doc.goToPage(pages);
    doc.setAutoPageBreak(autoBreak, bottomMargin);
    doc.setXY(x, y);
}

} // namespace report
