// The module's application object: one static instance, built at load.
#pragma once

#include "platform/WinApp.h"

class CPlugInTorvaApp : public CWinApp {
 public:
  CPlugInTorvaApp();
  ~CPlugInTorvaApp() override;
};
