// Container detection: a few fixed places of a data file decide its kind.
#pragma once

class CFile;

// The kind (image/ContainerKinds.h) of the open file, KIND_NO_FILE when
// none is open, or a DETECT_ refusal.
int DetectContainer(CFile& file);
