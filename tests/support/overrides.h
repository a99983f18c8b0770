#pragma once
// Fakes of the replaceable functions (questions, critical boxes, dialogs, menus, file
// dialogs, the output sink), each installed for as long as one object lives: a check that
// fails and leaves its test function early can never leave a fake behind for the next test.
//
//   fixture::ScopedQuestion yes([](QWidget*, const QString&, const QString&) { return true; });

#include "framework/core/Output.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_window.h"
#include "shared/gui/cw_num_pad.h"
#include "shared/gui/dialog_runner.h"
#include "shared/gui/file_dialogs.h"
#include "shared/gui/popup_menu.h"

#include <utility>

namespace fixture {

// Installs `function` through `Setter` (which returns the previous one) and puts the
// previous one back at the end of the scope.
template <class Function, Function (*Setter)(Function)>
class ScopedOverride {
public:
    explicit ScopedOverride(Function function) : previous_(Setter(std::move(function))) {}
    ~ScopedOverride() { Setter(std::move(previous_)); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Function previous_;
};

using ScopedQuestion = ScopedOverride<mko::core::QuestionFunction, &mko::core::set_question_function>;
using ScopedCriticalBox = ScopedOverride<mko::core::CriticalBoxFunction, &mko::core::set_critical_box_function>;
using ScopedDialogRunner = ScopedOverride<DialogRunner, &set_dialog_runner>;
using ScopedMenuRunner = ScopedOverride<MenuRunner, &set_menu_runner>;
using ScopedMenuPopper = ScopedOverride<MenuPopper, &set_menu_popper>;
using ScopedSaveFileDialog = ScopedOverride<FileNameDialog, &set_save_file_name_dialog>;
using ScopedOpenFileDialog = ScopedOverride<FileNameDialog, &set_open_file_name_dialog>;
using ScopedDirectoryDialog = ScopedOverride<DirectoryDialog, &set_existing_directory_dialog>;
using ScopedNumberAsker = ScopedOverride<mko::gui::NumberAsker, &mko::gui::set_number_asker>;
using ScopedOutputSink = mko::core::Output::ScopedHandler;

} // namespace fixture
