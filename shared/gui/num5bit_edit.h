#pragma once
// The compact editor of a bus number from 0 to 32 (terminal address, subaddress, word count):
// a two-character field with a drop-down arrow that opens the number pad. Typing, Up and Down
// and the pad change the value; the range and wrapping live in a hidden Num5BitSelectPanel.

#include <QWidget>

class Num5BitSelectPanel;
class QLineEdit;
class QToolButton;
class StrictIntValidator;

class Num5BitEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(bool wrapping READ wrapping WRITE setWrapping)

public:
    explicit Num5BitEdit(QWidget* parent = nullptr); // value 0, range 0..31

    int value() const { return value_; }
    int minValue() const;
    int maxValue() const;
    bool wrapping() const;
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* button() const { return button_; }
    Num5BitSelectPanel* panel() const { return panel_; }

signals:
    void valueEdited(int value);
    void highlighted(int value);
    void editingFinished();

public slots:
    // Clamps, or wraps when wrapping is set; no signal.
    void setValue(int value);
    void setRange(int min, int max);
    void setMinValue(int min);
    void setMaxValue(int max);
    void setWrapping(bool wrapping);

private slots:
    void numSelected(int value);
    void numSelectingFinished();
    void numSelectingCanceled();
    void numSelectPopup();
    void numEdited(const QString& text);
    void numEditingFinished();

protected:
    void init(int value, int min, int max);
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Up and Down step, Shift+Down or Ctrl+Down opens the pad; true when the key was one of them.
    bool handleKey(QKeyEvent* event);
    void endUnfinishedEdit();
    void takePanelValue(); // value = the panel's, shown in the field
    void applyPanelRange();

    int value_ = 0;
    StrictIntValidator* validator_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QToolButton* button_ = nullptr;
    Num5BitSelectPanel* panel_ = nullptr;
};
