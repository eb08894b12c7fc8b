#include "app/qt/form1.h"

#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <algorithm>

#include "app/qt/error_report.h"
#include "app/qt/label_display.h"
#include "app/qt/outer_geometry.h"
#include "form1_layout.h"
#include "pipeline/pipeline.h"
#include "ui_form1.h"

namespace app {
namespace {

// The form compiler gives the form its stored size alone, and its font's size in points, which
// would follow the screen's density: the position and the size in pixels come from the form too.
constexpr QPoint kFramePosition{layout::kForm1.left, layout::kForm1.top};

// The layout's font is rarely installed outside Windows. Its TrueType successor has the same
// metrics; after it come sans serifs of Arial's metrics, which are close, then common ones.
void RegisterFontSubstitutes(const QString& family) {
    QFont::insertSubstitutions(family,
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans")});
}

// The first of family and its substitutes that is installed, spelt as installed, or family
// when none is. Asked for a family it does not have, Qt would first have fontconfig rank every
// installed font as a fallback for it, and only then try the substitutes.
QString InstalledFamilyFor(const QString& family) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& wanted : QStringList{family} + QFont::substitutes(family)) {
        const auto found = std::find_if(
            installed.begin(), installed.end(),
            [&](const QString& name) { return name.compare(wanted, Qt::CaseInsensitive) == 0; });
        if (found != installed.end()) {
            return *found;
        }
    }
    return family;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);

    QFont form_font = font();
    RegisterFontSubstitutes(form_font.family());
    form_font.setPixelSize(layout::kFontPixels);
    form_font.setStyleHint(QFont::SansSerif);
    setFont(form_font);
    // Picked on the event loop's first pass, which comes before the first paint: the installed
    // families are known once Qt has read its font database, as that paint would make it do,
    // and reading it here would hold the window's showing back. A paint that came first would
    // reach the same family through the substitutes, only later.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QFont installed = font();
            installed.setFamily(InstalledFamilyFor(installed.family()));
            setFont(installed);
        },
        Qt::QueuedConnection);
    // Filled with the button face of whatever the palette is now, also after the desktop's
    // theme changes; the label's text stays in the window text's colour.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    ui_->Label1->setForegroundRole(QPalette::WindowText);

    new OuterGeometry(*this, QRect(kFramePosition, size()));
    ui_->Button1->setFocus();
    // A press that fails tells the user why; the next press tries again.
    connect(ui_->Button1, &QPushButton::clicked, this,
            [this] { CallReportingErrors(*this, [this] { Button1Click(); }); });
    display_ = std::make_unique<LabelDisplay>(*ui_->Label1);
}

TForm1::~TForm1() = default;

void TForm1::Button1Click() { pipeline::StartCommand(); }

}  // namespace app
