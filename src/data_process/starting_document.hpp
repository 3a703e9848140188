// SPDX-License-Identifier: Apache-2.0
#pragma once
// The starting document that `--init` writes: every key of the document's JSON Schema, for a
// new user to fill in.
#include "platform/json.hpp"

namespace data_process {

// The schema (docs/well_data.schema.json), built into the program.
const char* document_schema_text();

// Every property of `schema` in its order: its default where it has one, else null for a number
// that may be missing, the first listed value of a choice, "" for a text, 0 for a number, false
// for a switch; an array holds one entry that shows the entry's keys. References into "$defs"
// are followed.
platform::json::Json starting_document(const platform::json::Json& schema);

}  // namespace data_process
