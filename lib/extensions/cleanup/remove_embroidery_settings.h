#pragma once

// Takes embroidery settings off a design: the parameters of the objects (all, or those of one
// name), the command symbols (all, or those of one command) and the document settings kept
// in the metadata.

#include "lib/extensions/base.h"

namespace korvanell {

class RemoveEmbroiderySettings : public KorvanellExtension {
public:
    RemoveEmbroiderySettings();
    void effect() override;

private:
    void remove_params(const std::vector<host::Node>& shapes, const std::string& which);
    void remove_commands(const std::vector<host::Node>& shapes, const std::string& which);
    void remove_document_settings();
};

}  // namespace korvanell
