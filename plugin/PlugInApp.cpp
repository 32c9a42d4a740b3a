#include "plugin/PlugInApp.h"

CPlugInTorvaApp::CPlugInTorvaApp() : CWinApp(nullptr) {}

CPlugInTorvaApp::~CPlugInTorvaApp() = default;

// Lives as long as the module; has no work of its own.
static CPlugInTorvaApp theApp;
