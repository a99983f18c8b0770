/*
 * Hands the command line to run_program, whose result becomes the exit status.
 */
#include "framework/gui/main/run_program.h"

int main(int argc, char** argv)
{
    return run_program(argc, argv);
}
