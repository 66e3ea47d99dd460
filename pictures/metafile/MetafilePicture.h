// A metafile kept as its parsed drawing commands and drawn as vectors at
// whatever size it is rendered.
#pragma once

#include "pictures/Decoder.h"
#include "pictures/metafile/MetafileProgram.h"

namespace quorvel {

class MetafilePicture : public PictureData {
public:
    explicit MetafilePicture(MetafileProgram program)
        : program_(std::move(program))
    {
    }
    QSize size() const override { return program_.nominal; }
    QImage render(QSize target) const override;
    const MetafileProgram& program() const { return program_; }

private:
    MetafileProgram program_;
};

// Checks the nominal size and the program's totals and wraps the program as
// a picture, or fails with the first problem found.
DecodeResult finishMetafile(MetafileProgram program, const MetafileBuilder& builder);

} // namespace quorvel
