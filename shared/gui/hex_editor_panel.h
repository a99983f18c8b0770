#pragma once
// The fill panel beside a hex editor: a random fill or a sequence (start value and signed
// step), requested with "Заполнить". It only emits the request; the window that owns the
// buffer fills it (word i = start + i * step, in 16 bits) and marks its editor modified.

#include "ui_hex_editor_panel.h"

#include <QWidget>

class HexEditorPanel : public QWidget, private Ui::HexEditorPanel {
    Q_OBJECT
public:
    explicit HexEditorPanel(QWidget* parent = nullptr);

signals:
    void fillRand();
    void fillSeq(int from, int step);

private slots:
    void apply();
};
