/*
 * Creates the shared output object first, then points its console sink at the named file, if any.
 */
#include "framework/gui/main/message_output_setup.h"

#include "framework/core/Output.h"
#include "framework/gui/main/options.h"

#include <QFile>

void create_message_output(const Options& options)
{
    mko::core::Output::instance();
    if (options.output_file)
        mko::core::Output::console()->write_to_file(QFile::decodeName(options.output_file));
}
