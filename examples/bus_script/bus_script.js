// A bus controller and a remote terminal on two adapters: the terminal answers as
// terminal 5, the controller sends its frame to it ten times, and the controller's trace
// is saved as text. Run from the repository's folder:
//
//   bash tools/run.sh --run-script=examples/bus_script/bus_script.js \
//       --script-arg=examples/bus_script/controller.bccfg \
//       --script-arg=examples/bus_script/terminal.rtcfg \
//       --script-arg=/tmp/controller_trace.txt
//
// Arguments: the controller's configuration file, the terminal's, the text file the
// controller's trace is saved in.

// Opens the first free adapter able to work in the mode (its flag: 1 BC, 2 RT, 4 MM,
// 32 WG) under the mode's name, and says which one it took.
function open_in(flag, mode) {
  var number = Devices.find_device_which_support_such_mode(flag);
  if (number < 0)
    throw 'no free adapter works as ' + mode;
  Runtime.log(mode + ': device ' + number + ', ' + Devices.get_info(number).name);
  return Devices.open(number, mode);
}

function ScriptMain(args) {
  if (args.length != 3) {
    Runtime.log('arguments: controller configuration, terminal configuration, trace text file');
    return ScriptReturnValue.ExitFailure;
  }
  try {
    // The terminal first: it must be there when the controller sends.
    var terminal = open_in(2, 'RT');
    terminal.load_config_from_file(args[1]);
    terminal.run();

    var controller = open_in(1, 'BC');
    controller.load_config_from_file(args[0]);
    controller.run();
    controller.wait_for_end(); // the frame's ten passes are done
    Runtime.wait(100);         // the program goes on working meanwhile

    terminal.stop();
    controller.save_trace_as_text(args[2]);
    Devices.close(controller);
    Devices.close(terminal);
    Runtime.log('the trace is in ' + args[2]);
    return ScriptReturnValue.ExitSuccess;
  } catch (error) {
    Runtime.log('failed: ' + error);
    return ScriptReturnValue.ExitFailure;
  }
}
