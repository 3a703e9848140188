# SPDX-License-Identifier: Apache-2.0
"""Validates JSON documents against a JSON Schema (draft 2020-12).

usage: validate_documents.py SCHEMA DOCUMENT...
Prints one line per document, "valid PATH" or "invalid PATH: reason"; exits 0 when every
document is valid, 1 otherwise, 2 when the schema itself is not a valid schema.
"""
import json
import sys

from jsonschema import Draft202012Validator
from jsonschema.exceptions import SchemaError


def main(schema_path, documents):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    try:
        Draft202012Validator.check_schema(schema)
    except SchemaError as error:
        print("schema: " + error.message)
        return 2
    validator = Draft202012Validator(schema)
    all_valid = True
    for path in documents:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        if errors:
            all_valid = False
            where = "/".join(str(p) for p in errors[0].absolute_path)
            print("invalid %s: /%s %s" % (path, where, errors[0].message))
        else:
            print("valid " + path)
    return 0 if all_valid else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
