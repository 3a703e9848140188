// SPDX-License-Identifier: Apache-2.0
// The starting document is read off the schema: every property, in its order, with the value a
// new user begins from.
#include "data_process/starting_document.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace {

using platform::json::Json;

TEST(StartingDocument, EveryPropertyGetsItsDefaultOrTheValueItsKindBeginsFrom) {
    const Json schema = platform::json::parse(R"({
      "type": "object",
      "properties": {
        "name": {"type": "string"},
        "kind": {"anyOf": [{"enum": ["b", "a"]}, {"type": "string"}]},
        "depth": {"$ref": "#/$defs/maybe"},
        "count": {"type": "number"},
        "on": {"type": "boolean"},
        "off_by_default": {"type": "boolean", "default": true},
        "layers": {"type": ["array", "null"], "items": {"$ref": "#/$defs/layer"}},
        "tubing": {"anyOf": [{"$ref": "#/$defs/layer"}, {"type": "null"}]}
      },
      "$defs": {
        "maybe": {"$ref": "#/$defs/optional"},
        "optional": {"type": ["number", "null"]},
        "layer": {"type": "object", "properties": {"top": {"type": "number"}, "note": {"type": ["string", "null"]}}}
      }
    })");
    EXPECT_EQ(platform::json::dump(data_process::starting_document(schema)),
              platform::json::dump(platform::json::parse(R"({
                "name": "", "kind": "b", "depth": null, "count": 0, "on": false, "off_by_default": true,
                "layers": [{"top": 0, "note": ""}], "tubing": {"top": 0, "note": ""}})")));
}

TEST(StartingDocument, AReferenceThatLeadsNowhereOrInACircleIsAFailure) {
    for (const char* schema : {R"({"type": "object", "properties": {"a": {"$ref": "#/$defs/none"}}})",
                               R"({"$ref": "#/$defs/x", "$defs": {"x": {"$ref": "#/$defs/x"}}})"}) {
        const std::string message = test_support::failure_text(
            [&] { data_process::starting_document(platform::json::parse(schema)); });
        EXPECT_EQ(message.rfind("文档模式中的引用无效: #/$defs/", 0), 0u) << schema << ": " << message;
    }
}

TEST(StartingDocument, TheBuiltInSchemaIsTheOneInTheDocs) {
    EXPECT_EQ(platform::json::parse(data_process::document_schema_text()),
              platform::json::load(test_support::source_dir() + "/docs/well_data.schema.json"));
}

}  // namespace
