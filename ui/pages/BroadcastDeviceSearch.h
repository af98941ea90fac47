#pragma once
// The product's search: the broadcast on the local segment and the
// identification of every device that answers.
#include "ui/pages/DeviceSearch.h"

class BroadcastDeviceSearch : public DeviceSearch {
public:
    int Run(InstallerSession& session, DeviceRecordMap& searchIndex) override;
    void Cancel() override;
};
