#pragma once
// Credentials for the device list from the credentials CSV that the command
// line reads (address,admin_id,admin_pin,remote_pin): the same parser and
// the same errors, which never repeat a cell. A non-empty cell replaces what
// the row has, an empty one keeps it, as on the command line.
#include <QStringList>
#include <string>

class DeviceListModel;

struct CredentialsImportResult {
    bool bRead = false;     // the file was read and parsed; nothing changed otherwise
    std::string error;      // why not, when not: names the file and the line
    int applied = 0;        // rows that reached a device of the list
    QStringList notListed;  // addresses of the rows for devices not in the list, in file order
};

CredentialsImportResult ImportCredentialsFile(const std::string& path, DeviceListModel& model);
