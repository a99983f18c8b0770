#pragma once
// Reading a test program safely: a document is read into a temporary object and checked
// before it replaces anything, so a damaged or hostile file leaves the live program as it was.

#include <string>

class QDomDocument;

namespace mko::io {
class DOMArchive;
}

namespace Tester {

class BaseType;
class SFrame;

// Why a read tree is not a test program (empty when it is one): a missing child, a stored
// object_type that contradicts the element's class, or a node at the wrong level or
// under the wrong kind of holder (generated words in generated blocks, monitored in monitored).
std::string programStructureError(const BaseType& root);

// Reads the archive's document as a frame. On success `live` takes the read frame (with its
// parent links set) and the result is empty; otherwise `live` is unchanged and the result
// tells why (Windows-1251, like every program text in a std::string).
std::string readFrame(mko::io::DOMArchive& archive, SFrame& live);

// Moves the nodes and texts of a read (and checked) frame into `live` and sets its parent
// links. The nodes themselves move: a copy would lose what copies do not carry (metka).
void takeFrame(SFrame& live, SFrame& read);

} // namespace Tester
