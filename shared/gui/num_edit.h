#pragma once
// Single-line number fields. AbstractNumEdit keeps the typed text and the number in step:
// a typed text its validator does not accept as complete is undone, a program change never
// signals, and the size hint comes from the widest text the edit can show. IntEdit holds an
// integer with its range (clamped or wrapped) and steps it with the arrow keys; HexWordEdit
// and BinWordEdit show a bus word as 4 hexadecimal or 16 binary digits.

#include <QLineEdit>

class AbstractNumEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString undefValueText READ undefValueText WRITE setUndefValueText)
    Q_PROPERTY(bool valueUndefined READ valueUndefined WRITE setValueUndefined)

public:
    explicit AbstractNumEdit(QWidget* parent = nullptr);

    QString undefValueText() const { return undefValueText_; }
    bool valueUndefined() const { return valueUndefined_; }
    // What the size hint is built from (read by tests and layouts).
    int digitCount() const { return digitCount_; }
    bool hasSignPlace() const { return signPlace_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Ends the edit as leaving the field does: the text shows the value again in its
    // canonical form.
    void finishEditing();

signals:
    void firstDigitPassed();
    void lastDigitPassed();
    void getFocus();
    void looseFocus();

public slots:
    void setValueUndefined(bool undefined);
    void setUndefValueText(const QString& text);

protected slots:
    virtual void textReset() = 0;  // value -> text
    virtual void textFlush() = 0;  // text -> value
    virtual void signalEdit() = 0; // the class's value signal
    virtual void rangeFlush() = 0; // validator, maximum length, digit count
    virtual void formatReset() = 0;
    virtual void sizeHintAdjust();
    void editReset();

private slots:
    void whenTextEdited(const QString& text);
    void whenTextChanged(const QString& text);
    void whenCurPosChange(int oldPos, int newPos);

protected:
    // The second construction step: the most derived constructor calls it once its own
    // virtual slots are in force.
    void init();
    void applyIntRange(qint64 min, qint64 max);
    void applyDoubleRange(double min, double max);

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The number the text shows (masked_number): digits followed only by blanks are the
    // number they spell ("a   " is a), and a blank before a digit is a deleted digit that
    // reads as 0 in its place ("f ff" is f0ff).
    QString shownNumber() const;

    void setAllowedChars(const QString& chars) { allowedChars_ = chars; }
    void setDigitCount(int count) { digitCount_ = count; }

    int floatingDecimals_ = 0;

private:
    // Accepts the current text when the validator finds it complete, else puts the last
    // accepted text and its cursor back; true when accepted.
    bool acceptText();
    // Sign place and digit count from the lengths of the range ends' texts; returns the
    // maximum text length of the integer part.
    int applyLengths(int min_length, int max_length);

    int savedCursorPos_ = 0;
    QString lastText_;
    bool signPlace_ = false;
    int digitCount_ = 1;
    int textWidth_ = 0;
    int textHeight_ = 0;
    QString allowedChars_ = QStringLiteral("0123456789");
    bool valueUndefined_ = false;
    QString undefValueText_;
};

class IntEdit : public AbstractNumEdit {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(bool spin READ spin WRITE setSpin)
    Q_PROPERTY(bool wrapping READ wrapping WRITE setWrapping)

public:
    // A decimal edit of its own: value 0, range 0..99, no spin, no wrapping.
    explicit IntEdit(QWidget* parent = nullptr);

    int value() const { return value_; }
    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    bool spin() const { return spin_; }
    bool wrapping() const { return wrapping_; }

signals:
    void valueEdited(int value);

public slots:
    void setValue(int value);
    void setMinValue(int min);
    void setMaxValue(int max);
    void setRange(int min, int max);
    void setSpin(bool spin) { spin_ = spin; }
    void setWrapping(bool wrapping) { wrapping_ = wrapping; }

protected slots:
    void textReset() override;
    void textFlush() override;
    void signalEdit() override;
    void rangeFlush() override;
    void formatReset() override;

protected:
    // For the subclasses, which end their constructors with init().
    IntEdit(int value, int min, int max, bool spin, bool wrapping, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;

    int value_;
    int minValue_;
    int maxValue_;
    bool spin_;
    bool wrapping_;

private:
    void intRangeFlush();
};

// A bus word as four lower-case hexadecimal digits.
class HexWordEdit : public IntEdit {
    Q_OBJECT
public:
    explicit HexWordEdit(QWidget* parent = nullptr);

protected slots:
    void textReset() override;
    void textFlush() override;
    void rangeFlush() override;
    void formatReset() override;
};

// A bus word as sixteen binary digits.
class BinWordEdit : public IntEdit {
    Q_OBJECT
public:
    explicit BinWordEdit(QWidget* parent = nullptr);

protected slots:
    void textReset() override;
    void textFlush() override;
    void rangeFlush() override;
    void formatReset() override;
};
