// What the file calls of the back-end share with the decoder of compressed files.
#pragma once
#include <cstdint>

#include "layer/files.h"

struct DecodedText;
// count bytes of the text from offset, fewer only past the text decoded so far.
int DecodedReadAt(DecodedText* text, uint64_t offset, void* buffer, uint32_t count, uint32_t* read);
uint64_t DecodedSize(DecodedText* text);
void ReleaseDecoded(DecodedText* text);
// A handle onto the text (files.cpp owns the handle's form); null without memory.
FileHandle NewDecodedHandle(DecodedText* text);
DecodedText* HandleText(FileHandle handle);
