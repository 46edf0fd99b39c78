/*
 * Implements an integer stepper whose value lives in the paired edit: position() parses the text
 * and stores the result, setPosition() limits a value and writes it back as text. Arrow clicks and
 * the Up and Down keys caught by the event filter all end in step(), which reads, moves by one,
 * announces and stores. Without an edit the stored number alone is used. Where the range is
 * inverted, the minimum wins.
 */
#include "camera/updown.h"

#include "camera/controlslogic.h"
#include "shared/rounding.h"
#include "shared/format.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <string_view>

namespace valmo {

std::int16_t UpDownPositionFromText(const QString& text, std::int16_t min, std::int16_t max,
                                    std::int16_t previous)
{
    // Read on every use (the live outline reads four editors per frame), so
    // a plain ASCII text is parsed from a buffer on the stack; anything else
    // takes the general way.
    char buf[64];
    std::size_t n = 0;
    bool ascii = text.size() < static_cast<qsizetype>(sizeof buf);
    for (qsizetype i = 0; ascii && i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > 0x7F)
            ascii = false;
        else
            buf[n++] = static_cast<char>(c);
    }
    std::string_view s;
    std::string general;
    if (ascii) {
        const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        std::size_t b = 0;
        std::size_t e = n;
        while (b < e && space(buf[b]))
            ++b;
        while (e > b && space(buf[e - 1]))
            --e;
        // Trimmed first, then the thousands separators go, as below.
        const std::size_t end = static_cast<std::size_t>(std::remove(buf + b, buf + e, ',') - buf);
        s = std::string_view(buf + b, end - b);
    } else {
        QString t = text.trimmed();
        t.remove(QLatin1Char(','));
        general = t.toStdString();
        s = general;
    }
    std::int32_t v = 0;
    if (s.empty() || !TryStrToInt(s, v))
        return previous;
    // std::clamp needs min <= max. The value is limited while still 32 bits wide, so 40000 with a
    // maximum of 100 gives 100 instead of wrapping in the cast.
    if (max < min)
        max = min;
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, min, max));
}

QString UpDownPositionText(int position, bool thousands)
{
    // The sign is left off until the end so that the grouping counts digits only; otherwise -123
    // would become -,123. Widening first lets the most negative int be negated.
    QString digits = QString::fromStdString(IntToStr(position < 0 ? -static_cast<std::int64_t>(position)
                                                                  : position));
    if (thousands) {
        for (int i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(','));
    }
    return position < 0 ? QLatin1Char('-') + digits : digits;
}

}  // namespace valmo

TUpDown::TUpDown(QWidget* parent) : QWidget(parent)
{
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    for (QToolButton* b : {up_, down_}) {
        // Holding an arrow repeats clicked and so step(); NoFocus leaves the keyboard focus where
        // it was.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { step(true); });
    connect(down_, &QToolButton::clicked, this, [this] { step(false); });
    setOrientation(Qt::Vertical);
}

void TUpDown::setMinimum(int v)
{
    min_ = valmo::ClampToInt16(v);
    if (pos_ < min_)
        setPosition(min_);
}

void TUpDown::setMaximum(int v)
{
    max_ = valmo::ClampToInt16(v);
    // With a minimum of 10 and a new maximum of 5, setPosition settles on 10.
    if (pos_ > max_)
        setPosition(max_);
}

int TUpDown::position()
{
    if (edit_) {
        const int hi = std::max(min_, max_);
        // The edit is not rewritten here: 500 typed with a maximum of 100 reads as 100 while the
        // text stays.
        pos_ = valmo::UpDownPositionFromText(edit_->text(), static_cast<std::int16_t>(min_),
                                             static_cast<std::int16_t>(hi),
                                             static_cast<std::int16_t>(pos_));
    }
    return pos_;
}

void TUpDown::setPosition(int v)
{
    pos_ = std::clamp(v, min_, std::max(min_, max_));
    writeText();
}

void TUpDown::writeText()
{
    if (edit_)
        edit_->setText(valmo::UpDownPositionText(pos_, thousands_));
}

void TUpDown::setOrientation(Qt::Orientation o)
{
    orientation_ = o;
    up_->setArrowType(o == Qt::Vertical ? Qt::UpArrow : Qt::RightArrow);
    down_->setArrowType(o == Qt::Vertical ? Qt::DownArrow : Qt::LeftArrow);
    layoutButtons();
}

void TUpDown::setAssociate(QLineEdit* edit)
{
    if (edit_)
        edit_->removeEventFilter(this);
    edit_ = edit;
    if (edit_) {
        edit_->installEventFilter(this);
        // The stored position replaces whatever text the new edit held.
        writeText();
    }
}

void TUpDown::step(bool up)
{
    // Text typed since the last read counts: with 50 in the edit and room in the range, a step up
    // goes to 51 whatever was stored.
    const int current = position();
    const int hi = std::max(min_, max_);
    const int next = std::clamp(current + (up ? 1 : -1), min_, hi);
    if (next != current) {
        // Handlers run while the old position is still stored, and next is already fixed, so a
        // position they set is overwritten.
        emit changing(next);
        setPosition(next);
    }
    emit clicked(up);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    // The arrow keys in the paired edit step the up-down.
    if (watched == edit_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            step(key->key() == Qt::Key_Up);
            // Consumes the key so that the edit does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TUpDown::layoutButtons()
{
    const int w = width();
    const int h = height();
    if (orientation_ == Qt::Vertical) {
        up_->setGeometry(0, 0, w, h / 2);
        // The second button takes the odd pixel: a height of 21 splits into 10 and 11.
        down_->setGeometry(0, h / 2, w, h - h / 2);
    } else {
        down_->setGeometry(0, 0, w / 2, h);
        up_->setGeometry(w / 2, 0, w - w / 2, h);
    }
}
