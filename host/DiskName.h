// The names that the plug-in gives files and folders on disk, for the host
// to find what it wrote (to set its times, to tell a second item that lands
// on it), by the plug-in's own rule (text/SafeName.h).
#pragma once

#include <string>

// The name on disk of an item named name (the host's text) in the image,
// as SafeOutputName makes it under this system's rules. False where the
// text cannot tell: on Windows a '?' may stand for a character the code
// page lacks, which the plug-in writes as itself.
bool DiskName(const std::string& name, std::string& disk);

// The same for a relative path of names separated by '/' (a closing '/'
// stays), joined with the system's separator.
bool DiskPath(const std::string& path, std::string& disk);
