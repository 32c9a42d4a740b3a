#pragma once

// True when an output path could leave the destination folder: it holds
// ".." and, besides, ".." next to a slash or backslash. The search steps
// over whole characters of the thread's code page.
bool IsUnsafePath(const char* pszPath);
