// The five PCX loaders. Every target is given with its size in bytes; no
// pixel is written at or past it. A file that cannot be opened (missing,
// unreadable, or not a regular file) prints the loader's message in text
// mode and ends the program with code 2, the runtime's code for a file that
// cannot be found; a file shorter than 897 bytes is "Runtime error 100".
#pragma once

#include <cstdint>

// Whole-image readers (two 64001-byte blocks at most).
void LoadPcx(const char* name, uint8_t* target, uint32_t target_size);
void LoadPcxClipped(const char* name, uint8_t* target, uint32_t target_size);
void LoadPcxPalette(const char* name);
// Streaming reader (4096-byte chunks) and its palette twin.
void ReadPcx(const char* name, uint8_t* target, uint32_t target_size);
void ReadPcxPalette(const char* name);
