#!/usr/bin/env python3
"""The policy template against what the program reads: the key, the value
name and the roots come from the program's own source, the template's
values from its XML. Also: every text the template names is in its language
file, and every reference inside the template resolves.

    policy_template_test.py HISTORY_H HISTORY_CPP ADMX ADML
"""
import re
import sys
import xml.etree.ElementTree as ET

NS = "{http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions}"
failures = []


def fail(message):
    failures.append(message)
    print("FAILED: " + message)


def c_string(source, name):
    found = re.search(r'\b%s\[\]\s*=\s*L"((?:[^"\\]|\\.)*)"' % re.escape(name), source)
    if not found:
        sys.exit("%s is not in the program's header" % name)
    return re.sub(r"\\(.)", r"\1", found.group(1))


def main():
    header, reader, admx_path, adml_path = sys.argv[1:5]
    header_text = open(header, encoding="utf-8").read()
    reader_text = open(reader, encoding="utf-8").read()
    key = c_string(header_text, "kHistoryPolicyKey")
    value_name = c_string(header_text, "kHistoryPolicyValue")
    # The registry type the program accepts, and the roots it reads.
    types = set(re.findall(r"\btype\s*==\s*(REG_\w+)", reader_text))
    roots = set(re.findall(r"PolicyValue\((HKEY_\w+)", reader_text))
    if len(types) != 1:
        sys.exit("the program's policy reader accepts the types %s" % sorted(types))
    (reg_type,) = types

    admx = ET.parse(admx_path).getroot()
    adml = ET.parse(adml_path).getroot()
    if admx.tag != NS + "policyDefinitions":
        fail("the template's root is %s" % admx.tag)
    if adml.tag != NS + "policyDefinitionResources":
        fail("the language file's root is %s" % adml.tag)

    policies = [p for p in admx.iter(NS + "policy") if p.get("valueName") == value_name]
    if len(policies) != 1:
        fail("%d policies set the value %s" % (len(policies), value_name))
        return
    policy = policies[0]
    if policy.get("key") != key:
        fail("the template's key is %r, the program reads %r" % (policy.get("key"), key))

    # REG_DWORD is a decimal element without storeAsText; on is non-zero,
    # off is zero, as the program reads them.
    element_of = {"REG_DWORD": "decimal"}
    if reg_type not in element_of:
        fail("no template element writes %s" % reg_type)
    else:
        for setting, wanted_on in (("enabledValue", True), ("disabledValue", False)):
            values = list(policy.findall(NS + setting))
            children = [child for v in values for child in v]
            if len(children) != 1 or children[0].tag != NS + element_of[reg_type]:
                fail("%s is not one %s element: %s" % (setting, element_of[reg_type], [c.tag for c in children]))
                continue
            written = children[0]
            if written.get("storeAsText", "false") != "false":
                fail("%s is stored as text, the program reads %s" % (setting, reg_type))
            try:
                number = int(written.get("value"))
            except (TypeError, ValueError):
                fail("%s has the value %r" % (setting, written.get("value")))
                continue
            if (number != 0) != wanted_on or not 0 <= number <= 0xFFFFFFFF:
                fail("%s writes %d, which the program reads as %s" % (setting, number, "on" if number else "off"))

    wanted_class = {frozenset(["HKEY_LOCAL_MACHINE"]): "Machine", frozenset(["HKEY_CURRENT_USER"]): "User",
                    frozenset(["HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"]): "Both"}.get(frozenset(roots))
    if policy.get("class") != wanted_class:
        fail("the policy's class is %r; the program reads %s" % (policy.get("class"), sorted(roots)))

    # Texts and references.
    strings = {s.get("id") for s in adml.iter(NS + "string")}
    presentations = {p.get("id") for p in adml.iter(NS + "presentation")}
    for element in admx.iter():
        for name, text in element.attrib.items():
            for wanted in re.findall(r"\$\(string\.([^)]+)\)", text):
                if wanted not in strings:
                    fail("%s %s names the text %s, which the language file lacks" % (element.tag[len(NS):], name, wanted))
            for wanted in re.findall(r"\$\(presentation\.([^)]+)\)", text):
                if wanted not in presentations:
                    fail("%s names the presentation %s, which the language file lacks" % (element.tag[len(NS):], wanted))
    categories = {c.get("name") for c in admx.iter(NS + "category")}
    for ref in admx.iter(NS + "parentCategory"):
        if ref.get("ref") not in categories:
            fail("a parent category %r is not defined" % ref.get("ref"))
    supported = {d.get("name") for d in admx.iter(NS + "definition")}
    for ref in policy.findall(NS + "supportedOn"):
        if ref.get("ref") not in supported:
            fail("the policy's supportedOn %r is not defined" % ref.get("ref"))


if __name__ == "__main__":
    main()
    if not failures:
        print("policy template: the template sets what the program reads")
    sys.exit(1 if failures else 0)
