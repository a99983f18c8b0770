#pragma once
// A multi-buffer tool bar: a mode (one buffer, cyclic, one pass), the number of buffers, the
// interval between them and a scrollable row of numbered buffer buttons. Nothing in the
// program constructs it yet (the windows build the single-buffer HexEditor); it is kept
// minimal.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QToolButton>
#include <QVector>
#include <QWidget>

class QScrollArea;
class QTimer;

// A checkable buffer button showing its number.
class bufButton : public QPushButton {
    Q_OBJECT
public:
    bufButton(int number, QWidget* parent = nullptr);

signals:
    void gotFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// A row of buffer buttons between two scroll arrows; one button is current (checked).
class SelectBufferPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxButtons = 64;

    explicit SelectBufferPanel(QWidget* parent = nullptr); // one button, 0, current

    int buttonNumber() const { return buttons_.size(); }
    int currentButton() const { return current_; }
    bufButton* button(int index) const { return buttons_.value(index); }

signals:
    void buttonNumberChanged(int count);
    void currentButtonChanged(int index);

public slots:
    // Adds or removes buttons at the end (1..64); a removed current button moves the
    // current one to the new last.
    void setButtonNumber(int count);
    void setCurrentButton(int index);

private:
    void scrollStep(int direction);
    void startScrolling(int direction);

    QVector<bufButton*> buttons_;
    int current_ = -1;
    QScrollArea* area_;
    QWidget* row_;
    QToolButton* left_;
    QToolButton* right_;
    QTimer* repeat_;
    int direction_ = 0;
};

class HexeditorMultibuf : public QWidget {
    Q_OBJECT
public:
    explicit HexeditorMultibuf(QWidget* parent = nullptr);

    SelectBufferPanel& bufferPanel() { return panel_; }
    int mode() const { return mode_.currentIndex(); }

signals:
    void modeChanged(int mode);
    void buffersNumberChanged(int count);
    void currentBufferChanged(int index);
    void pauseChanged(int ms);
    void stateChanged(int buffer, bool state); // declared for the windows, never emitted

public slots:
    void setMode(int mode);
    void setBuffersNumber(int count);
    void setCurrentBuffer(int index);
    void setPause(int ms);
    // Mode 0 shows nothing beside the combo box and hides the buffer row; other modes show
    // the count and interval and the row.
    void showVarToolbar(int mode);

private:
    QComboBox mode_;
    QSpinBox count_;
    QLabel countLabel_;
    QLabel pauseLabel_;
    QSpinBox pause_;
    SelectBufferPanel panel_;
    QStackedLayout* pages_; // page 0: count and interval, page 1: empty
};
