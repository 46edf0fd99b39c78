#pragma once
// An up-down editor paired with a text edit. The position is re-read from the
// edit's text every time it is asked for: the text is trimmed, thousands
// separators are removed and it is parsed as an integer; a valid number is
// limited to Min .. Max and becomes the position, anything else leaves the
// previous position. Setting a position writes it back into the edit.
// Positions, Min and Max are 16-bit signed.
#include <QString>
#include <QWidget>

#include <cstdint>

class QLineEdit;
class QToolButton;

namespace valmo {

// The read rule on its own: the position the text gives for the range, or
// `previous` when the text is no integer.
std::int16_t UpDownPositionFromText(const QString& text, std::int16_t min, std::int16_t max,
                                    std::int16_t previous);

// The text a position is written back as; with thousands separators when asked.
QString UpDownPositionText(int position, bool thousands);

}  // namespace valmo

class TUpDown : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
    Q_PROPERTY(bool thousands READ thousands WRITE setThousands)

public:
    explicit TUpDown(QWidget* parent = nullptr);

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    void setMinimum(int v);
    void setMaximum(int v);

    // Re-reads the paired edit's text (see the rule above).
    int position();
    // Limits to Min .. Max, stores, and writes the number into the edit.
    void setPosition(int v);
    // The stored position, without reading the edit.
    int storedPosition() const { return pos_; }

    Qt::Orientation orientation() const { return orientation_; }
    void setOrientation(Qt::Orientation o);

    bool thousands() const { return thousands_; }
    void setThousands(bool on) { thousands_ = on; }

    // The edit the position is shown in and read from.
    void setAssociate(QLineEdit* edit);
    QLineEdit* associate() const { return edit_; }

    // A free integer, as the control editors keep their control id in it.
    int tag() const { return tag_; }
    void setTag(int v) { tag_ = v; }

    // One step up (right) or down (left), as a click on the arrow does.
    void step(bool up);

signals:
    // Before a step changes the position: the position it is going to take.
    void changing(int newPosition);
    // After a step (whether or not the position changed at the range's end).
    void clicked(bool up);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();
    void writeText();

    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QLineEdit* edit_ = nullptr;
    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    int tag_ = 0;
    bool thousands_ = false;
    Qt::Orientation orientation_ = Qt::Vertical;
};
