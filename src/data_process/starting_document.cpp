// SPDX-License-Identifier: Apache-2.0
#include "data_process/starting_document.hpp"

#include <string>

#include "platform/errors.hpp"

namespace data_process {

namespace {

using platform::json::Json;

const Json& resolved(const Json& schema, const Json& node, int depth = 0) {
    const Json* ref = platform::json::find(node, "$ref");
    if (!ref) return node;
    const std::string prefix = "#/$defs/";
    const std::string target = ref->is_string() ? ref->get<std::string>() : "";
    const Json* defs = platform::json::find(schema, "$defs");
    const Json* found = target.rfind(prefix, 0) == 0 && defs
                            ? platform::json::find(*defs, target.substr(prefix.size()))
                            : nullptr;
    // A reference that leads nowhere, or round in a circle, is a fault of the schema itself.
    if (!found || depth > 16) throw platform::Failure("文档模式中的引用无效: " + target);
    return resolved(schema, *found, depth + 1);
}

bool allows(const Json& types, const std::string& type) {
    if (types.is_string()) return types == type;
    for (const Json& t : types)
        if (t == type) return true;
    return false;
}

Json value_for(const Json& schema, const Json& given, int depth) {
    if (depth > 32) throw platform::Failure("文档模式嵌套过深");
    const Json& node = resolved(schema, given);
    if (!node.is_object()) return nullptr;
    if (const Json* value = platform::json::find(node, "default")) return *value;
    if (const Json* values = platform::json::find(node, "enum");
        values && values->is_array() && !values->empty())
        return values->front();
    // A choice between kinds of value; beside properties, an anyOf only says which keys are required.
    if (const Json* choices = platform::json::find(node, "anyOf");
        choices && choices->is_array() && !choices->empty() && !platform::json::find(node, "properties"))
        return value_for(schema, choices->front(), depth + 1);
    const Json* type = platform::json::find(node, "type");
    if (!type) return nullptr;
    if (allows(*type, "object")) {
        Json object = Json::object();
        if (const Json* properties = platform::json::find(node, "properties");
            properties && properties->is_object())
            for (const auto& [key, property] : properties->items())
                object[key] = value_for(schema, property, depth + 1);
        return object;
    }
    if (allows(*type, "array")) {
        Json array = Json::array();
        if (const Json* items = platform::json::find(node, "items"))
            array.push_back(value_for(schema, *items, depth + 1));
        return array;
    }
    // A number that may be missing stays missing: the program then takes its fall-back.
    if (allows(*type, "null") && allows(*type, "number")) return nullptr;
    if (allows(*type, "string")) return "";
    if (allows(*type, "number") || allows(*type, "integer")) return 0;
    if (allows(*type, "boolean")) return false;
    return nullptr;
}

}  // namespace

Json starting_document(const Json& schema) { return value_for(schema, schema, 0); }

}  // namespace data_process
