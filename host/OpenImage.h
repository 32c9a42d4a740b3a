// Opening the image, with one line for each way that can fail.
#pragma once

#include <string>

#include "PlugIn.h"

// Opens the image; on failure prints why on standard error and returns false.
bool OpenImage(const CPlugIn& plugIn, const std::string& imagePath);

// Closes the image when it is dropped, whatever the command's way out.
class CImageGuard {
 public:
  explicit CImageGuard(const CPlugIn& plugIn) : m_plugIn(plugIn) {}
  ~CImageGuard() { m_plugIn.CloseFile(); }
  CImageGuard(const CImageGuard&) = delete;
  CImageGuard& operator=(const CImageGuard&) = delete;

 private:
  const CPlugIn& m_plugIn;
};

// Prints "torva: MESSAGE" on standard error.
void ReportError(const std::string& message);
