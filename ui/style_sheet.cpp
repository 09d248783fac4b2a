/*
 * Builds the main window's style sheet as one text. It starts from a raw-string template, fills
 * its colour placeholders from the Palette, then puts the caller's font family first in the font
 * list of every widget. Nothing is kept between calls: each call builds a new text from the same
 * template. Window::build sets the result on the window, so every object name the page builders
 * give a widget is matched against the selectors here.
 */
#include "style_sheet.h"

#include <utility>

#include "palette.h"

// The template also holds the CSS rules' own braces. Only the exact placeholder texts in the table
// below are replaced, so a lone `{` or `}` of a rule is never touched.
QString build_style(const QString& font_family)
{
    using namespace Palette;
    // One rule per line; the symbol fonts follow the registered family because Poppins has
    // no glyphs for the interface's symbols.
    QString sheet = QStringLiteral(R"(
QWidget{background:{BG};color:{TEXT};font-family:"{font_family}","Segoe UI Symbol","Segoe UI";font-size:10pt}
QMainWindow{background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 {BG}, stop:1 {BG2})}
QLabel{background:transparent}
QScrollArea{border:0;background:transparent}
QScrollArea > QWidget > QWidget{background:transparent}
QScrollBar:vertical{background:transparent;width:10px;margin:0}
QScrollBar::handle:vertical{background:{BORDER};border-radius:5px;min-height:24px}
QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0}
#side{background:#071527;border-right:1px solid {BORDER}}
#brand{font-size:14pt;font-weight:600;letter-spacing:0.6px}
#tag{color:{BLUE};font-size:7.5pt;font-weight:600;letter-spacing:1.4px}
#sideFooter{color:{MUTED};font-size:8pt;font-weight:400}
#nav,#navActive{border:0;border-radius:10px;padding:12px;text-align:left;font-size:10pt;font-weight:500}
#nav{background:transparent;color:{MUTED}}
#nav:hover{background:#0d2038;color:{TEXT}}
#navActive{background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 {BLUE}, stop:1 {BLUE_DARK});
    color:white;font-weight:600}
#title{font-size:23pt;font-weight:600;letter-spacing:0.2px}
#sub,#detail{color:{MUTED};font-weight:400}
#dropZone{background: qradialgradient(cx:0.3, cy:0.2, radius:0.9, fx:0.3, fy:0.2,
    stop:0 rgba(28,104,191,40), stop:1 transparent), {CARD};
    border:1px dashed {BLUE_DARK};border-radius:18px;min-height:260px}
#dropIcon{min-width:64px;max-width:64px;min-height:64px;max-height:64px;
    qproperty-alignment: AlignCenter;}
#dropTitle{font-size:14pt;font-weight:600}
#dropSub{color:{MUTED};font-weight:400}
#dropShield{min-width:140px;max-width:140px;min-height:140px;max-height:140px;
    color:white;font-size:40pt;font-weight:700;
    qproperty-alignment:AlignCenter;}
#primary,#secondary{border:0;border-radius:10px;padding:11px 20px;font-weight:600;font-size:10pt}
#primary{background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 {BLUE}, stop:1 {BLUE_DARK});
    color:white;}
#primary:hover{background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 #2f7bd6, stop:1 {BLUE})}
#primary:disabled{background:#17324D;color:{MUTED}}
#secondary{background:#0d2038;color:{TEXT};border:1px solid {BORDER}}
#secondary:hover{background:#123055}
#secondary:disabled{color:{MUTED};background:#0a1a2e}
#linkButton{background:transparent;border:0;color:{BLUE};font-weight:600;padding:4px}
#linkButton:hover{color:#5aa4ff}
#card{background:{CARD};border:1px solid {BORDER};border-radius:16px;margin-top:18px}
#cardTitle{font-size:9.5pt;font-weight:600;letter-spacing:0.9px;color:{MUTED}}
#empty{color:{MUTED};padding:28px}
#chip{background:#0a1c33;border:1px solid {BORDER};border-radius:12px}
#chipTitle{font-weight:600;font-size:9.5pt}
#metaLabel{color:{MUTED};font-size:8pt;font-weight:600;letter-spacing:0.8px}
#metaValue{font-size:9.5pt;font-weight:500}
#hashValue{font-family:"Consolas","Courier New",monospace;font-size:8.5pt;color:{MUTED}}
#copyBtn{background:#0d2038;border:1px solid {BORDER};border-radius:8px;min-width:30px;max-width:30px;min-height:30px;max-height:30px}
#copyBtn:hover{background:#123055}
#issuerIcon{color:{BLUE};font-size:14pt;font-weight:600;background:#0d2038;border-radius:8px;
    min-width:32px;max-width:32px;min-height:32px;max-height:32px;qproperty-alignment:AlignCenter;}
#aboutIcon{color:white;font-size:18pt;font-weight:600;
    min-width:52px;max-width:52px;min-height:52px;max-height:52px;
    qproperty-alignment:AlignCenter;}
#historyRow{border-bottom:1px solid {BORDER}}
QTableWidget{background:{CARD};border:1px solid {BORDER};border-radius:12px;gridline-color:{BORDER}}
QTableWidget::item{padding:8px}
QHeaderView::section{background:#0a1c33;color:{MUTED};border:0;padding:8px;font-weight:600}
QProgressBar{border:0;background:#17324D;height:6px;border-radius:3px}
QProgressBar::chunk{background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 {BLUE}, stop:1 {BLUE_DARK});border-radius:3px}
)");
    // The colours first and the family last, so that a family name that happens to contain
    // a placeholder such as "{BG}" stays unchanged.
    const std::pair<const char*, const QString*> colours[] = {
        {"{BG2}", &BG2},   {"{BG}", &BG},       {"{CARD}", &CARD},           {"{BORDER}", &BORDER},
        {"{TEXT}", &TEXT}, {"{MUTED}", &MUTED}, {"{BLUE_DARK}", &BLUE_DARK}, {"{BLUE}", &BLUE},
    };
    // Each placeholder ends in its closing brace, so "{BG}" never matches inside "{BG2}", nor
    // "{BLUE}" inside "{BLUE_DARK}". The order of this table matters only if a colour value itself
    // contained placeholder text, which a later entry would then replace.
    for (const auto& [name, value] : colours) {
        // QString::replace changes every occurrence, case-sensitively. "{BORDER}", for example, is
        // used by many rules and each of them gets the same Palette text.
        sheet.replace(QLatin1String(name), *value);
    }
    // The template holds this placeholder once, in the QWidget rule, so every widget inherits the
    // family. The exception is a rule that sets its own family, as #hashValue does with monospace
    // fonts.
    sheet.replace(QLatin1String("{font_family}"), font_family);
    // Nothing checks that every placeholder was filled. A placeholder added to the template
    // without a table entry stays in the returned text as written.
    return sheet;
}
