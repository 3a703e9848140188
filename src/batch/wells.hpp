// SPDX-License-Identifier: Apache-2.0
#pragma once
// Which documents a batch runs and the output folder each one gets.
#include <string>
#include <vector>

namespace batch {

struct Well {
    std::string document;   // as the user gave or the folder scan found it, for messages
    std::string source;     // absolute path the copy is read from
    std::string folder;     // the well's folder name under the output folder, unique in the batch
    std::string copy_name;  // file name of the document's copy inside that folder
};

// The documents of `paths` in order: a file is a document; a folder gives its *.json files
// sorted by name, its subfolders too when `recursive` (never the output folder itself, which
// holds copies of documents). A document named twice runs once. Throws platform::Failure for
// a path that does not exist or is neither a file nor a folder.
std::vector<Well> find_wells(const std::vector<std::string>& paths, bool recursive,
                             const std::string& output_dir);

// The folder name of a document: its stem; the second document with that stem gets
// "<stem>-2", the third "<stem>-3", and so on. Names that are no folder name of their own
// ("." and "..") fall back to the whole file name.
void assign_folders(std::vector<Well>& wells);

}  // namespace batch
