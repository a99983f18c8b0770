#include "framework/core/device_window.h"

#include "framework/core/config_in_workspace.h"
#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_switch_off.h"
#include "framework/core/project_save_report.h"
#include "framework/core/unseen_box.h"
#include "framework/io/project/workspace.h"
#include "framework/gui/mdi/mdi_sub_window.h"

#include "varnix3.h"

#include <QIcon>
#include <QMessageBox>

namespace mko::core {

namespace {

bool message_box_question(QWidget* parent, const QString& title, const QString& text)
{
    if (printed_where_unseen(title, text))
        return false; // the box's default button
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QuestionFunction& question_function()
{
    static QuestionFunction function = message_box_question;
    return function;
}

constexpr unsigned char kCommandRegister = 3;
constexpr unsigned short kPowerOff = 1;

} // namespace

QuestionFunction set_question_function(QuestionFunction function)
{
    QuestionFunction previous = question_function();
    question_function() = function ? std::move(function) : QuestionFunction(message_box_question);
    return previous;
}

bool ask_question(QWidget* parent, const QString& title, const QString& text)
{
    return question_function()(parent, title, text);
}

// ---- the window --------------------------------------------------------------------------

namespace {
QString base_title(DeviceControl* control)
{
    std::string title;
    if (control && control->info) {
        iface::DeviceInfo* record = control->info;
        title += record->name() + ' ' + record->mko_dev_info()->dev_type() + ' ';
        if (!record->user_name().empty())
            title += record->user_name() + ' ';
    }
    if (control && control->config()) {
        title += mode_flags_to_text(control->config()->mode);
        if (!control->config()->name.empty())
            title += ' ' + control->config()->name;
    }
    return to_qstring(title);
}
} // namespace

QString device_icon_path(iface::DeviceInfo& record)
{
    return record.busType() == msp_Bus_USB ? QStringLiteral(":/images/dev/usb_white.png")
                                           : QStringLiteral(":/images/dev/ready.png");
}

DeviceWindow::DeviceWindow(DeviceControl* control) : MdiChild(base_title(control)), control_(control)
{
    if (control && control->info)
        setWindowIcon(QIcon(device_icon_path(*control->info)));
}

QString DeviceWindow::makeWindowTitle(DeviceControl* control)
{
    return base_title(control);
}

void DeviceWindow::updateWindowTitle()
{
    setWindowTitle(makeWindowTitle(control_));
}

void DeviceWindow::switchOff()
{
    iface::DeviceInfo* record = control_->info;
    if (control_->config())
        save_to_workspace(*control_->config());
    record->store_state();
    if (record->is_running())
        record->commands()->stop_command()->exec_admitted(); // a step of the switch-off
    bool switched_off = false;
    if (confirmSwitchOff() && doSwitchOff()) {
        if (CoreDevice* adapter = record->mko_dev())
            adapter->update_info();
        DeviceControl* control = control_;
        record->set_control(nullptr);
        delete control; // deletes this window too
        switched_off = true;
    }
    // From here on only the kept record and the application object are used. The state
    // stored above said "open": a device switched off is written closed at once.
    if (switched_off)
        record_switched_off(*record);
    else if (MKOApplication* application = MKOApplication::instance())
        save_project_reporting(*application->workspace());
    record->set_import_export_enabled(false, false);
    record->notify_state_changed();
}

bool DeviceWindow::confirmSwitchOff()
{
    iface::DeviceInfo* record = control_->info;
    if (!record->is_running())
        return true;
    if (!ask_question(this, tr("Предупреждение"), tr("Устройство работает, Вы уверены что хотите его отключить?")))
        return false;
    stop();
    record->store_state();
    record->notify_state_changed();
    return true;
}

bool DeviceWindow::doSwitchOff()
{
    if (CoreDevice* adapter = control_->device) {
        msp_WriteReg(adapter->handle(), kCommandRegister, kPowerOff);
        cash_WriteLatch(adapter->handle());
        adapter->close();
    }
    return true;
}

void DeviceWindow::storeParameters()
{
    DeviceWindowParameters(this).store();
}

void DeviceWindow::restoreParameters()
{
    DeviceWindowParameters parameters(this);
    parameters.retrieve();
    parameters.apply(this);
}

// ---- window parameters -----------------------------------------------------------------

DeviceWindowParameters::DeviceWindowParameters(DeviceWindow* window)
{
    before_load();
    id_ = "win." + window->control()->info->mko_dev_info()->dev_id().to_string();
    const QWidget* frame = window->parentWidget() ? window->parentWidget() : window;
    Left = frame->x();
    Top = frame->y();
    // In the work area the frame tells whether the window is open on the screen: a
    // minimised frame hides the window inside it, and a main window out of sight hides all.
    const auto* mdi_frame = qobject_cast<const MdiSubWindow*>(window->parentWidget());
    Visible = mdi_frame ? !mdi_frame->isHidden() : window->isVisible();
    State = int32_t(window->windowState());
}

void DeviceWindowParameters::before_load()
{
    Left = 0;
    Top = 0;
    Visible = true;
    State = 0;
}

void DeviceWindowParameters::apply(QWidget* window) const
{
    if (QWidget* frame = window->parentWidget())
        frame->move(Left, Top);
    auto* mdi_frame = qobject_cast<MdiSubWindow*>(window->parentWidget());
    if (mdi_frame && !Visible) {
        // Out of sight as after «Закрыть окно»: the frame goes with its window, or it would
        // stand empty in the work area. The state is left as it is: the work area shows a
        // frame whose state (or its window's) changes.
        mdi_frame->hide();
        window->hide();
        return;
    }
    window->setVisible(Visible); // in the work area its frame shows with it
    window->setWindowState(Qt::WindowStates(State));
    // A place kept from a larger work area (a larger screen or main window) would leave the
    // window partly or wholly out of sight.
    if (auto* frame = qobject_cast<MdiSubWindow*>(window->parentWidget()))
        frame->keepInsideArea();
}

void DeviceWindowParameters::store()
{
    MKOApplication::instance()->workspace()->store_object(*this);
}

void DeviceWindowParameters::retrieve()
{
    MKOApplication::instance()->workspace()->retrieve_object(*this);
}

class DeviceWindowParameters_metaobject : public mko::io::IMetaobjectImpl<DeviceWindowParameters> {
    using P = DeviceWindowParameters;
    mko::io::Metafield<P, int32_t> left_{&P::Left, "Left"};
    mko::io::Metafield<P, int32_t> top_{&P::Top, "Top"};
    mko::io::Metafield<P, bool> visible_{&P::Visible, "Visible"};
    mko::io::Metafield<P, int32_t> state_{&P::State, "State", "%X"};

public:
    DeviceWindowParameters_metaobject()
    {
        set_tag("DeviceWindowParameters");
        append_field(left_);
        append_field(top_);
        append_field(visible_);
        append_field(state_);
    }
};

mko::io::IMetaobject* instance(const DeviceWindowParameters*)
{
    static DeviceWindowParameters_metaobject metaobject;
    return &metaobject;
}

void DeviceWindowParameters_metaobject_registrar()
{
    instance(static_cast<const DeviceWindowParameters*>(nullptr));
}

} // namespace mko::core
