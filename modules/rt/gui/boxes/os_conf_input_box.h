#pragma once
// The group "Флаги ОС": the flag bits of the terminal's status word, each on a check box,
// the switch "Расширенное ОС" (without it the five extended flags stay clear), and the
// whole word as an editable string of 0 and 1 with connectors drawn from each digit to
// its box. Every change goes into the AllConf at once; the boxes use toggled(bool), so a
// change made from code writes the record too.
//
// The content is installed on the parent widget given to the constructor; the box itself
// is an empty widget that holds the logic.

#include <QWidget>

#include <array>

class AllConf;
class QCheckBox;
class QLineEdit;
class StickPlace;

class OSConfInputBox : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFlagCount = 10;

    // `conf` is not owned and must outlive the box; `parent` receives the content.
    OSConfInputBox(AllConf* conf, QWidget* parent);

    // Shows the record's status flags (clearing the extended ones when not allowed).
    void syncWidgets();

    // For the window's tab chain: 0 the status-word field, 1 "Расширенное ОС", 2..11 the
    // flag boxes "ОШС" ... "НОУ"; null for any other index.
    QWidget* widgetAt(int index) const;

    QLineEdit* statusWordField() const { return statusWord_; }
    StickPlace* stickPlace() const { return stickPlace_; }

public slots:
    void setDeviceControlAccepted(bool on);
    void setIsBusy(bool on);
    void setServiceRequest(bool on);
    void setSubsystemFail(bool on);
    void setRTFail(bool on);
    void setExtendedOS(bool on);
    void setErrorInMessage(bool on);
    void setBcstRcvd(bool on);
    void setReserved12(bool on);
    void setReserved13(bool on);
    void setReserved14(bool on);

private slots:
    // Rebuilds the status-word text and mask from the record.
    void updateExtOSDisplay();
    // Takes what the user typed into the field.
    void updateWidgetsFromExtOS();
    // Keeps the field's cursor on a flag digit.
    void moveExtOSCursor(int oldPos, int newPos);

private:
    void createWidgets(QWidget* parent);
    // Stores flag `i` (box order), shows it and rebuilds the text.
    void setFlag(int i, bool on);

    AllConf* conf_;
    std::array<QCheckBox*, kFlagCount> flags_{};
    QCheckBox* extendedOS_ = nullptr;
    QLineEdit* statusWord_ = nullptr;
    StickPlace* stickPlace_ = nullptr;
};
