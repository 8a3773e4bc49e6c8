// The kit's keyed archive: a binary, versioned container for one Value tree
// (null, flags, numbers, texts, bytes, dates, arrays, dictionaries and coded
// objects), written and read back by this kit only. The local store keeps its
// encrypted transaction archives in it.
//
// Layout (all integers big-endian):
//
//   archive    = magic "TVXA" (54 56 58 41), format version (1 byte: 1, or
//                2 when the tree holds a reference node), one node, and
//                nothing after it
//   node       = tag (1 byte) and its payload:
//     'N' 4E  null                 no payload
//     'F' 46  false                no payload
//     'T' 54  true                 no payload
//     'I' 49  signed integer       8 bytes, two's complement
//     'U' 55  unsigned integer     8 bytes
//     'R' 52  double               8 bytes, IEEE 754 binary64 bits
//     'S' 53  text                 string
//     'B' 42  bytes                length (4 bytes), the bytes
//     'W' 57  date                 8 bytes, IEEE 754 binary64 seconds since 1970 UTC
//     'A' 41  array                count (4 bytes), that many nodes
//     'M' 4D  dictionary           entries
//     'O' 4F  coded object         class name (string), entries
//     'P' 50  reference            index (4 bytes) of a coded object met
//                                  earlier in the archive (version 2 only)
//   string     = length (4 bytes), that many bytes of valid UTF-8
//   entries    = count (4 bytes), then count pairs of key (string) and node,
//                keys in strictly ascending byte order (so no key twice)
//
// Coded objects are numbered from 0 in the order their nodes end (an object
// after every object inside it). A coded object that appears in the tree more
// than once (the same CodedObject reference) is written in full the first
// time and as a reference to its number after that, and read back as one
// shared CodedObject, so the coder can keep the objects' identity. A
// reference can only name an object already complete, so no archive holds a
// cycle.
//
// Reading refuses, as a whole, anything that does not follow this layout: a
// wrong magic or an unknown version, an unknown tag, a length or count that
// runs past the end, texts that are not UTF-8, keys out of order, nesting
// deeper than kMaxDepth, a reference to an object not yet complete, or bytes
// left over. Nothing is ever read out of bounds, and all the memory reserved
// ahead from counts in the input together stays within the input's size
// (nested arrays that each claim the whole rest cannot multiply it). Object
// references in a tree that are not CodedObjects cannot be written, nor can a
// coded object that contains itself.
//
// Stateless; any thread.
#pragma once

#include "Platform/Records/Hex.h"
#include "Platform/Records/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class KeyedArchive {
public:
    // The version of archives without reference nodes, and of those with.
    static constexpr std::uint8_t kFormatVersion = 1;
    static constexpr std::uint8_t kSharedObjectsFormatVersion = 2;
    static constexpr int kMaxDepth = 64;

    // The archive of the tree; nothing (with `error` set) when it holds an
    // object that is not a CodedObject or nests deeper than kMaxDepth.
    static std::optional<Bytes> archivedData(const Value& root, std::string* error = nullptr);
    // The tree; nothing (with `error` set) for data that is not a whole,
    // well-formed archive of this version.
    static std::optional<Value> unarchive(const Bytes& data, std::string* error = nullptr);

    // True when the data begins with the archive's magic (any version).
    static bool hasArchiveMagic(const Bytes& data);
};

}  // namespace platform
