#pragma once
// A self-painted editor of a buffer of 16-bit words, four four-digit hexadecimal words to a
// row, edited in place digit by digit under a blinking block cursor. The words stay the
// caller's: the editor holds them through a weak reference, so a buffer that goes away
// detaches the editor instead of leaving it a dangling pointer.

#include <QColor>
#include <QWidget>

#include <memory>

class HexEditor : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor cursorColor READ cursorColor WRITE setCursorColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly)

public:
    explicit HexEditor(QWidget* parent = nullptr);
    ~HexEditor() override;

    // Attaches `count` words. The shared pointer must own them (an aliasing pointer into a
    // larger owned block will do); the editor keeps only a weak reference. Clears the
    // modified flag (always emitting isModifiedChanged(false)) and puts the cursor on the
    // first digit. A null pointer detaches the editor.
    void setBuffer(std::shared_ptr<quint16> words, unsigned count);
    // The number of words the editor can reach now: 0 when none are attached or the
    // attached ones are gone.
    unsigned wordCount() const;

    void setModified(bool modified); // always emits isModifiedChanged
    bool isModified() const { return modified_; }
    void setReadOnly(bool readOnly);
    bool readOnly() const { return readOnly_; }
    void setCursorColor(const QColor& color);
    QColor cursorColor() const { return cursorColor_; }
    void setTextColor(const QColor& color);
    QColor textColor() const { return textColor_; }
    // How many words the preferred size allows for: 1 the buffer's count, 2 the greater of
    // 32 and the count, anything else 32.
    void setSizeMode(int mode);
    int sizeMode() const { return sizeMode_; }

    int cursorColumn() const { return column_; }
    int cursorRow() const { return row_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editingFinished();
    void focusChanged(bool hasFocus);
    void isModifiedChanged(bool modified);

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Whether the key is one the editor acts on (a digit, a cursor move, Backspace, Delete,
    // Return), with no modifier but the keypad's.
    static bool isOwnKey(const QKeyEvent* event);
    std::shared_ptr<quint16> attached() const;
    int lastRow() const;
    int lastColumn(int row) const;
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void showCursor() { shownCursorColor_ = cursorColor_; }
    // Writes one digit (0..15) at the cursor; the cursor stays.
    void setNibble(int value);
    void updateBlink();
    void fitSize();
    int measureCharWidth() const;
    QRect cell(int column, int row) const;

    std::weak_ptr<quint16> words_;
    unsigned count_ = 0;
    bool readOnly_ = false;
    bool modified_ = false;
    int sizeMode_ = 0;
    int column_ = 0;
    int row_ = 0;
    int blinkTimer_ = 0;
    QColor cursorColor_ = Qt::gray;
    QColor shownCursorColor_ = Qt::gray;
    int charWidth_ = 0;
    QColor textColor_ = Qt::blue;
};
