// Container detection: a few fixed places of a data file decide its kind.
#pragma once

class CFile;
class CSectorBytes;

// The kind (image/ContainerKinds.h) of the open file, KIND_NO_FILE when
// none is open, or a DETECT_ refusal.
int DetectContainer(CFile& file);
// The same for bytes a container decodes.
int DetectContainer(CSectorBytes& bytes);
// The compressed container (KIND_CHD, KIND_CSO, KIND_ZSO, KIND_ECM) whose
// signature the bytes begin with, or 0.
int DetectCompressed(CSectorBytes& bytes);
