#pragma once
// Scripts that never end on their own, for the tests of how a run is ended from outside
// (a signal, the window's Exit). Each logs `marker` once it stands where the end must reach it.

#include <QString>

namespace fixture {

// The text of the value ScriptMain throws is asked for, and that never ends.
inline QString thrown_text_script(const QString& marker)
{
    return QStringLiteral("function ScriptMain(args) {\n"
                          "  throw { toString: function () { Runtime.log('%1'); while (true) {} } };\n"
                          "}\n")
        .arg(marker);
}

// Each nested run it asks for makes the handler ask for one more.
inline QString queuing_nested_runs_script(const QString& marker)
{
    return QStringLiteral("var runs = 0;\n"
                          "ExtAPI.run_script_called.connect(function (text) {\n"
                          "  if (++runs == 100) Runtime.log('%1');\n"
                          "  ExtAPI.run_script(text);\n"
                          "});\n"
                          "function ScriptMain(args) {\n"
                          "  ExtAPI.run_script('function ScriptMain() { return 1; }');\n"
                          "  Runtime.log('after the nested runs');\n"
                          "  return ScriptReturnValue.ExitSuccess;\n"
                          "}\n")
        .arg(marker);
}

} // namespace fixture
