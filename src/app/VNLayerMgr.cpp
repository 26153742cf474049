/*
 * Collects integer signals between updates: PushSignal appends them, and Update empties the queue
 * through ProcessSignals before it calls ApplyTextreadMethod. Init reports what LoadSettings
 * returns, and TriggerEvent answers false for any event name.
 */
#include "app/VNLayerMgr.h"

namespace krw {

CVNLayerMgr::CVNLayerMgr() = default;
CVNLayerMgr::~CVNLayerMgr() = default;

bool CVNLayerMgr::Init()
{
    return LoadSettings(true);
}

bool CVNLayerMgr::LoadSettings(bool full)
{
    return true;
}

void CVNLayerMgr::Update(double deltaMs)
{
    ProcessSignals();
    ApplyTextreadMethod();
}

void CVNLayerMgr::PushSignal(int signal)
{
    _signalQueue.push_back(signal);
}

void CVNLayerMgr::ProcessSignals()
{
    _signalQueue.clear();
}

bool CVNLayerMgr::TriggerEvent(const std::wstring& name, const int& type)
{
    return false;
}

void CVNLayerMgr::SetEvent(const std::wstring& name, const int& type, const std::wstring& handler) {}

void CVNLayerMgr::ApplyTextreadMethod() {}

} // namespace krw
