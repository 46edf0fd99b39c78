/*
 * Keeps two forms of the caption: the base class gets the one without a mnemonic, and paintEvent
 * draws the full one.
 */
#include "captiongroupbox.h"

#include <QStyleOptionGroupBox>
#include <QStylePainter>

QString WithoutMnemonic(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // A pair is kept and stepped over as a unit: "Save && &Exit" becomes "Save && Exit".
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QStringLiteral("&&");
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

CaptionGroupBox::CaptionGroupBox(QWidget* parent) : QGroupBox(parent) {}

void CaptionGroupBox::setTitle(const QString& caption)
{
    caption_ = caption;
    QGroupBox::setTitle(WithoutMnemonic(caption));
}

void CaptionGroupBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    // Fills in the stripped title, so the full caption must be set after it.
    initStyleOption(&option);
    option.text = caption_;  // drawn with its mnemonic underlined
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}
