/*
 * Builds one attribute name from the prefix and key options and sets or removes that attribute on
 * the node of each element. The inputs are checked in turn, elements, key, then value, and the
 * first one missing ends the run with a message before any node is touched.
 */
#include "lib/extensions/edit/apply_attribute.h"

#include <string>

#include "host/errors.h"
#include "lib/elements/element.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"

namespace korvanell {

ApplyAttribute::ApplyAttribute() {
    arg_parser.add_option("notebook", host::OptionType::String, std::string());
    arg_parser.add_option("namespace", host::OptionType::String, std::string("korvanell"),
                          {.label = "Namespace prefix", .description = "Empty for an attribute without a namespace"});
    arg_parser.add_option("key", host::OptionType::String, std::string(), {.label = "Attribute name"});
    arg_parser.add_option("value", host::OptionType::String, std::string(), {.label = "Value"});
    arg_parser.add_option("remove", host::OptionType::Bool, false,
                          {.label = "Remove the attribute", .description = "Remove it instead of setting the value"});
    arg_parser.add_alias('n', "namespace");
    arg_parser.add_alias('k', "key");
    arg_parser.add_alias('v', "value");
    arg_parser.add_alias('r', "remove");
}

void ApplyAttribute::effect() {
    if (!get_elements()) {
        host::errormsg(_("Please select at least one element."));
        return;
    }
    const std::string& key = options.get_str("key");
    if (key.empty()) {
        host::errormsg(_("Please enter the attribute name."));
        return;
    }
    const std::string& prefix = options.get_str("namespace");
    // The prefix "korvanell" with the key "angle" gives "korvanell:angle"; with an empty prefix
    // the name is just "angle".
    const std::string name = prefix.empty() ? key : prefix + ":" + key;
    const bool remove = options.get_bool("remove");
    const std::string& value = options.get_str("value");
    // Only setting needs a value; when removing, whatever was entered as the value is ignored.
    if (!remove && value.empty()) {
        host::errormsg(_("Please enter a value."));
        return;
    }
    // A name the document cannot hold (an unknown prefix, a key that is no XML name) is
    // reported before any element changes.
    try {
        // Elements that share a node repeat the same write, which leaves the same result.
        for (const auto& element : elements) {
            host::Node node = element->node;
            if (remove)
                node.remove_attribute(name);
            else
                node.set(name, value);
        }
    } catch (const host::ValueError& error) {
        // Rethrown with the full name in front, so that the message shows which prefix and key
        // were combined.
        throw KorvanellException(_("Cannot use this attribute name:") + " " + name + "\n" + error.what());
    }
}

}  // namespace korvanell
