#pragma once
// Reading results safely: a result document is read into a temporary object and checked
// before it replaces anything, so a damaged or hostile file leaves the live results as they were.

#include <string>

namespace mko::io {
class DOMArchive;
}

namespace Tester {

class ResSer;

// Why read results cannot be taken (empty when they can): their frame is not a test program
// (programStructureError) or a record's stored kind contradicts its class.
std::string resultsStructureError(const ResSer& results);

// Reads the archive's document as results. On success `live` takes them with parent links set
// and frame links null (run ResSer::bindToFrame before following them) and the result is
// empty; otherwise `live` is unchanged and the result tells why.
std::string readResults(mko::io::DOMArchive& archive, ResSer& live);

// Moves checked results into `live` (their frame nodes move, see takeFrame); frame links null.
void takeResults(ResSer& live, ResSer& read);

} // namespace Tester
