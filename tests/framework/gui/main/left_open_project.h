#pragma once
// A project file the program wrote, changed as the program saves it with a device left open
// or running in a mode with a configuration of its own: what the autostart opens again.

#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/io/project/workspace.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "modules/tester/model/tst_config.h"
#include "tests/support/files.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace fixture {

// A configuration of `mode` (1 controller, 2 terminal, 4 monitor, else the tester) with its
// standard settings, as the module makes it.
inline std::unique_ptr<mko::core::DeviceConfig> module_config(uint16_t mode)
{
    switch (mode) {
    case 1:
        return std::make_unique<BcConfig>();
    case 2:
        return std::make_unique<RTConfig>();
    case 4:
        return std::make_unique<MTConfig>();
    default:
        return std::make_unique<TstConfig>();
    }
}

// Stores `config` (its mode set) in the project file as a configuration of `adapter`, as the
// module would; its identity (number -1 when it could not).
inline mko::DevConfigID store_config_of(const QString& project, mko::core::DeviceConfig& config, const char* adapter)
{
    mko::io::Workspace workspace;
    if (workspace.open(project, false) != 0)
        return mko::DevConfigID();
    config.set_device_id(adapter);
    config.init_id();
    workspace.store_config(config);
    workspace.close();
    return config.id;
}

// The project's record of `adapter` as the program saves a device left in `state` (4 open,
// 5 running) in `mode` with the stored configuration `config`.
inline bool mark_left_open(const QString& project, uint16_t mode, const char* adapter, const mko::DevConfigID& config,
                           int state = 4)
{
    QString text = QString::fromUtf8(file_bytes(project));
    const int begin = text.indexOf(QStringLiteral("dev.%1/").arg(QLatin1String(adapter)));
    const int end = text.indexOf(QStringLiteral("</DeviceInfo>"), begin);
    if (begin < 0 || end < 0)
        return false;
    QString record = text.mid(begin, end - begin);
    const QString before = record;
    const auto set = [&record](const char* element, const QString& value) {
        record.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>|<%1/>").arg(QLatin1String(element))),
                       QStringLiteral("<%1>%2</%1>").arg(QLatin1String(element), value));
    };
    set("demand_state", QString::number(state));
    set("demand_mode", QString::number(mode));
    set("mode", to_qstring(config.mode));
    set("devId", QLatin1String(adapter));
    set("confno", QString::number(config.confno));
    return record != before && write_file(project, text.replace(begin, end - begin, record).toUtf8());
}

// The text of the element `element` of the project file's record of `adapter` (its identity
// text, say "PCI#2#8") as it stands on disk; none when the file has no record of it.
inline std::optional<QString> stored_record_field(const QString& project, const QString& adapter,
                                                  const QString& element)
{
    QDomDocument document;
    if (!document.setContent(file_bytes(project)))
        return std::nullopt;
    const QDomNodeList records = document.elementsByTagName(QStringLiteral("DeviceInfo"));
    for (int i = 0; i < records.size(); ++i) {
        const QDomElement record = records.at(i).toElement();
        if (record.attribute(QStringLiteral("id")).startsWith(QStringLiteral("dev.%1/").arg(adapter)))
            return record.firstChildElement(element).text();
    }
    return std::nullopt;
}

// The demand state the project file on disk holds for `adapter`: what the next load reopens
// (4 or more) or leaves closed; -1 when the file has no record of it.
inline int stored_demand_state(const QString& project, const QString& adapter)
{
    const std::optional<QString> state = stored_record_field(project, adapter, QStringLiteral("demand_state"));
    return state ? state->toInt() : -1;
}

} // namespace fixture
