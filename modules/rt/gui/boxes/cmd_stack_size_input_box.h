#pragma once
// The labelled combo box that chooses the size of the terminal's command stack. The
// record stores a code (0x0000, 0x2000, 0x4000, 0x6000); the combo box shows it by index.

#include <QWidget>

class QComboBox;
class QLabel;

class CmdStackSizeInputBox : public QWidget {
    Q_OBJECT

public:
    // Shows `code` at once; that first selection is not reported.
    explicit CmdStackSizeInputBox(int code, QWidget* parent = nullptr);

    // Index of a code: 0x2000 -> 1, 0x4000 -> 2, 0x6000 -> 3, any other value -> 0.
    static int indexOfCode(int code);
    // Code of an index: 1, 2, 3 -> 0x2000, 0x4000, 0x6000; any other (0, -1) -> 0x0000.
    static int codeAtIndex(int index);
    // Whether `code` is one of the four codes.
    static bool isValidCode(int code);

    QComboBox* comboBox() const { return combo_; }

public slots:
    // Selects the index of `code`.
    void setValue(int code);

signals:
    // The combo box's new index (not the code), from the user or from setValue().
    void valueChanged(int index);

private:
    QLabel* label_;
    QComboBox* combo_;
};
