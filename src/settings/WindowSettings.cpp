#include "settings/WindowSettings.h"

#include "core/Localization.h"
#include "core/OptionTables.h"
#include "settings/IdentityQueries.h"
#include "settings/KvSettings.h"
#include "settings/PrinterCMD.h"
#include "settings/SettingsTables.h"

#include <QSet>

namespace pellum::settings {

namespace {

Failure Refusal(const QString& why) {
    return Fail(code::Refused, QString(), why);
}

// ---------------------------------------------------------------------------
// Block windows: the window's table over the parameter block.

class BlockWindowSettings final : public WindowSettings {
public:
    BlockWindowSettings(const SettingsTables::WindowSpec& spec, const QString& model)
        : WindowSettings(model), m_spec(spec), m_values(spec, model) {}

    QString className() const override { return m_spec.className; }
    bool keyValue() const override { return false; }

    Result<void> Read(PrinterSession& session) override {
        m_read = false;
        if (m_spec.queryEmulation)
            session.SetFamily(IdentityQueries::QueryEmulation(session).ValueOr(
                IdentityQueries::FallbackEmulation(session)));
        const auto read = ParameterBlockProtocol::ReadParameterBlock(session);
        if (!read) {
            m_unread = Names();
            return read.Error();
        }
        return Spread(*read);
    }

    std::vector<NamedValue> Values() const override { return ShownValues(m_values); }

    Result<void> Set(const QString& name, const QString& value) override {
        const int i = m_values.fieldIndex(name);
        if (i < 0 || !m_values.fieldActive(i))
            return Refusal(QStringLiteral("%1 has no setting %2; its settings: %3")
                               .arg(m_spec.className, name, Names().join(QStringLiteral(", "))));
        QString error;
        if (!m_values.SetFromText(i, value, &error))
            return Refusal(error);
        return {};
    }

    Result<void> CheckWrite() const override {
        ParameterBlock copy = m_block;
        return Store(copy);
    }

    Result<void> Write(PrinterSession& session) override {
        if (!m_read)
            return Fail(code::Unread, QStringLiteral("_Err_ReadData"),
                        QStringLiteral("the settings were not read; nothing is written"));
        ParameterBlock copy = m_block;
        if (auto stored = Store(copy); !stored)
            return stored;
        if (auto written = ParameterBlockProtocol::WriteParameterBlock(session, copy); !written)
            return Fail(written.Error().code, QStringLiteral("_Err_ParaSet"),
                        written.Error().Text());
        // The two windows with the PIN rule restart the printer after a
        // write, whatever the restart answers.
        if (m_spec.bluetooth && m_spec.bluetooth->pinRule)
            (void)PrinterCMD::CmdDo(session, QStringLiteral("\"reset_printer\""));
        return Spread(copy);
    }

    const ParameterBlock* block() const override { return &m_block; }

private:
    Result<void> Spread(const ParameterBlock& block) {
        m_block = block;
        m_values.Split(block);
        m_read = true;
        m_unread.clear();
        return {};
    }

    Result<void> Store(ParameterBlock& block) const {
        int errorField = -1;
        const auto error = m_values.Replace(block, &errorField);
        const QString name = errorField >= 0 ? m_values.field(errorField).control : QString();
        switch (error) {
        case SettingsTables::StoreError::None:
            return {};
        case SettingsTables::StoreError::PinLength:
            return Fail(code::Refused, QStringLiteral("_Err_BTPWD_Len"), name);
        case SettingsTables::StoreError::Conversion:
            return Refusal(QStringLiteral("%1 needs a number").arg(name));
        case SettingsTables::StoreError::Range:
            return Refusal(QStringLiteral("%1 takes %2")
                               .arg(name, SettingsTables::RangeText(m_values.field(errorField))));
        }
        return {};
    }

    const SettingsTables::WindowSpec& m_spec;
    SettingsTables::WindowModel m_values;
    ParameterBlock m_block{};
};

QStringList KvListItems(const KvSettings::Field& f, const KvSettings::Value& v) {
    if (!v.list.items.isEmpty())
        return v.list.items;
    QStringList items;
    for (const QString& key : f.itemKeys)
        items << SettingsTables::ResolveText(key);
    return items;
}

QString KvListText(const KvSettings::Field& f, const KvSettings::Value& v) {
    const QStringList items = KvListItems(f, v);
    return v.list.selected >= 0 && v.list.selected < items.size() ? items.at(v.list.selected)
                                                                  : QString();
}

int KvFieldOf(const KvSettings::KvSettingsModel& m, const QString& name, int* part) {
    const int i = m.indexOf(name);
    if (i >= 0 && m.field(i).kind != KvSettings::Kind::Address)
        return i;
    for (int k = 0; k < m.fieldCount(); ++k) {
        const KvSettings::Field& f = m.field(k);
        if (f.kind != KvSettings::Kind::Address)
            continue;
        for (int p = 0; p < 4; ++p)
            if (name == f.control + QString::number(p + 1)) {
                *part = p;
                return k;
            }
    }
    return -1;
}

QStringList KvNames(const KvSettings::KvSettingsModel& m) {
    QStringList names;
    for (const NamedValue& v : ShownValues(m))
        names << v.name;
    return names;
}

// The controls whose printer keys are in `keys`; the firmware version
// and emulation questions come first and decide every setting.
QStringList NamesOfKeys(const KvSettings::KvSettingsModel& m, const QStringList& keys) {
    QStringList names;
    const bool all = keys.contains(QLatin1String("version")) ||
                     keys.contains(QLatin1String("ppl")) || keys.contains(QLatin1String("bt_mac"));
    for (const QString& control : m.table().readOrder) {
        const KvSettings::Field& f = m.field(m.indexOf(control));
        const QString key = f.key.isEmpty() ? m.platenKey() : f.key;
        if (!all && !keys.contains(key))
            continue;
        if (f.kind == KvSettings::Kind::Address) {
            for (int p = 1; p <= 4; ++p)
                names << f.control + QString::number(p);
        } else {
            names << f.control;
        }
    }
    return names;
}

// The lists whose items are window texts get them, as the window's
// InitLanguage does, so that a reply selects the same entry here as there.
std::unique_ptr<KvSettings::KvSettingsModel> NewKvModel(KvSettings::Variant variant,
                                                        const QString& model) {
    auto m = std::make_unique<KvSettings::KvSettingsModel>(variant, model);
    for (int i = 0; i < m->fieldCount(); ++i) {
        const KvSettings::Field& f = m->field(i);
        if (f.kind != KvSettings::Kind::List || f.itemKeys.isEmpty())
            continue;
        KvSettings::Value& v = m->value(i);
        v.list.items.clear();
        for (const QString& key : f.itemKeys)
            v.list.items << SettingsTables::ResolveText(key);
    }
    return m;
}

// ---------------------------------------------------------------------------
// Key-value windows: getval / setval by the window's table.

class KvWindowSettings final : public WindowSettings {
public:
    KvWindowSettings(KvSettings::Variant variant, const QString& model)
        : WindowSettings(model), m_variant(variant), m_model_(NewKvModel(variant, model)) {}

    QString className() const override { return Model().table().className; }
    bool keyValue() const override { return true; }

    Result<void> Read(PrinterSession& session) override {
        m_read = false;
        m_unread.clear();
        auto fresh = NewKvModel(m_variant, m_model);
        if (auto read = ReadKvSettings(session, *fresh, &m_unread); !read)
            return read;
        m_model_ = std::move(fresh);
        m_read = true;
        m_shownAtRead = Values();
        return {};
    }

    std::vector<NamedValue> Values() const override { return ShownValues(*m_model_); }

    Result<void> Set(const QString& name, const QString& value) override {
        return SetShownValue(*m_model_, name, value);
    }

    Result<void> CheckWrite() const override {
        if (!m_model_->PinLengthOk())
            return Fail(code::Refused, QStringLiteral("_Err_BTPWD_Len"),
                        QStringLiteral("txtBTPWD"));
        if (const auto r = m_model_->FirstValueOutOfRange()) {
            const QString name =
                r->part >= 0 ? r->control + QString::number(r->part + 1) : r->control;
            return Refusal(QStringLiteral("%1 takes a whole number %2 to %3, not \"%4\"")
                               .arg(name)
                               .arg(r->low)
                               .arg(r->high)
                               .arg(r->text));
        }
        // The address edits are disabled while DHCP is on: a value typed for
        // them would never be sent.
        if (!m_model_->AddressesEnabled()) {
            for (const Difference& d : Compare(m_shownAtRead, Values()))
                if (d.name.startsWith(QLatin1String("txtIP")) ||
                    d.name.startsWith(QLatin1String("txtSubnet")) ||
                    d.name.startsWith(QLatin1String("txtGateway")))
                    return Refusal(
                        QStringLiteral("%1 is not sent while cmbDHCP is ON").arg(d.name));
        }
        return {};
    }

    Result<void> Write(PrinterSession& session) override {
        if (!m_read)
            return Fail(code::Unread, QStringLiteral("_Err_ReadData"),
                        QStringLiteral("the settings were not read; nothing is written"));
        if (auto checked = CheckWrite(); !checked)
            return checked;
        if (auto written = WriteKvSettings(session, *m_model_); !written)
            return written;
        m_shownAtRead = Values();
        return {};
    }

protected:
    QStringList LeadingNames() const override {
        return {QStringLiteral("cmbProtocol"), QStringLiteral("cmbJudgePaperMode"),
                QStringLiteral("cmbDHCP")};
    }

private:
    const KvSettings::KvSettingsModel& Model() const { return *m_model_; }

    KvSettings::Variant m_variant;
    std::unique_ptr<KvSettings::KvSettingsModel> m_model_;
    std::vector<NamedValue> m_shownAtRead;
};

std::unique_ptr<WindowSettings> Make(const QString& className, const QString& model) {
    if (className == QLatin1String("T_frmParaSet_Kapok"))
        return std::make_unique<KvWindowSettings>(KvSettings::Variant::Kapok, model);
    if (className == QLatin1String("T_frmParaSet_Larch"))
        return std::make_unique<KvWindowSettings>(KvSettings::Variant::Larch, model);
    if (const SettingsTables::WindowSpec* spec = SettingsTables::FindWindow(className))
        return std::make_unique<BlockWindowSettings>(*spec, model);
    return nullptr;
}

} // namespace

std::vector<NamedValue> ShownValues(const SettingsTables::WindowModel& m) {
    std::vector<NamedValue> out;
    for (int i = 0; i < m.fieldCount(); ++i)
        if (m.fieldActive(i))
            out.push_back({m.field(i).control, m.DisplayText(i)});
    return out;
}

Result<void> ReadKvSettings(PrinterSession& session, KvSettings::KvSettingsModel& model,
                            QStringList* unread) {
    if (unread)
        unread->clear();
    if (auto opened = PrinterCMD::CmdOpen(session); !opened)
        return opened.Error();
    // A printer that does not answer one question is asked no further:
    // every question costs the port's whole time-out, and the remaining
    // answers could only be late answers to earlier questions.
    QStringList unreadKeys;
    std::int32_t failure = pellum::code::Ok;
    model.ReadAll([&](const QString& key) -> QString {
        if (!unreadKeys.isEmpty()) {
            unreadKeys << key;
            return QString();
        }
        const pellum::Result<QString> answer = PrinterCMD::CmdGetVal(session, key);
        const QString reply = answer.ValueOr(QString());
        if (!answer) {
            failure = answer.Error().code != pellum::code::Ok ? answer.Error().code
                                                              : pellum::code::Timeout;
            unreadKeys << key;
        } else if (key == QLatin1String("version") && reply.isEmpty()) {
            // Every printer names its firmware: no version is no answer.
            failure = pellum::code::Timeout;
            unreadKeys << key;
        }
        return reply;
    });
    PrinterCMD::CmdClose(session);
    if (unreadKeys.isEmpty())
        return {};
    const QStringList names = NamesOfKeys(model, unreadKeys);
    if (unread)
        *unread = names;
    return Fail(failure, QStringLiteral("_Err_ReadData"), names.join(QStringLiteral(", ")));
}

Result<void> WriteKvSettings(PrinterSession& session, const KvSettings::KvSettingsModel& model) {
    if (auto opened = PrinterCMD::CmdOpen(session); !opened)
        return opened.Error();
    std::int32_t failure = pellum::code::Ok;
    QString failedKey;
    model.ReplacePrintSetting([&](const KvSettings::Write& w) {
        const pellum::Result<void> written =
            w.exact ? PrinterCMD::CmdSetValExact(session, w.key, w.value)
                    : PrinterCMD::CmdSetVal(session, w.key, w.value);
        if (!written && failedKey.isEmpty()) {
            failure = written.Error().code;
            failedKey = w.key;
        }
    });
    PrinterCMD::CmdClose(session);
    // The printer takes the new settings when it restarts; it is restarted
    // whatever the writes returned, as the window does.
    (void)PrinterCMD::CmdDo(session, QStringLiteral("reset_printer"));
    if (!failedKey.isEmpty())
        return Fail(failure, QStringLiteral("_Err_WriteData"), failedKey);
    return {};
}

std::vector<NamedValue> ShownValues(const KvSettings::KvSettingsModel& m) {
    std::vector<NamedValue> out;
    for (const QString& control : m.table().readOrder) {
        const int i = m.indexOf(control);
        const KvSettings::Field& f = m.field(i);
        if (f.group == QLatin1String("gpbBT") && !m.haveBt())
            continue;
        const KvSettings::Value& v = m.value(i);
        switch (f.kind) {
        case KvSettings::Kind::Edit:
            out.push_back({f.control, v.text});
            break;
        case KvSettings::Kind::Address:
            for (int k = 0; k < 4; ++k)
                out.push_back({f.control + QString::number(k + 1), v.parts[k]});
            break;
        case KvSettings::Kind::Choice:
            out.push_back({f.control, v.choice == 0 || v.choice == 1
                                          ? SettingsTables::ResolveText(f.itemKeys.at(v.choice))
                                          : QString()});
            break;
        case KvSettings::Kind::List:
            out.push_back({f.control, KvListText(f, v)});
            break;
        }
    }
    return out;
}

Result<void> SetShownValue(KvSettings::KvSettingsModel& m, const QString& name,
                           const QString& value) {
    int part = -1;
    const int i = KvFieldOf(m, name, &part);
    if (i < 0)
        return Refusal(QStringLiteral("%1 has no setting %2; its settings: %3")
                           .arg(m.table().className, name, KvNames(m).join(QStringLiteral(", "))));
    const KvSettings::Field& f = m.field(i);
    KvSettings::Value& v = m.value(i);
    if (f.group == QLatin1String("gpbBT") && !m.haveBt())
        return Refusal(QStringLiteral("%1: this printer has no Bluetooth").arg(name));
    switch (f.kind) {
    case KvSettings::Kind::Edit:
    case KvSettings::Kind::Address: {
        if (f.maxLength > 0 && value.size() > f.maxLength)
            return Refusal(
                QStringLiteral("%1 takes at most %2 characters").arg(name).arg(f.maxLength));
        for (const QChar c : value)
            if (!KvSettings::KeyAccepted(f.filter, c.unicode()) || c.unicode() < 32)
                return Refusal(
                    QStringLiteral("%1 does not take the character \"%2\"").arg(name, QString(c)));
        if (f.kind == KvSettings::Kind::Edit)
            v.text = value;
        else
            v.parts[part] = value;
        return {};
    }
    case KvSettings::Kind::Choice: {
        const QString t = value.trimmed();
        for (int k = 0; k < 2; ++k) {
            if (t == QString::number(k) ||
                OptionTables::EqualsIgnoringAsciiCase(t, f.words.at(k)) ||
                OptionTables::EqualsIgnoringAsciiCase(
                    t, SettingsTables::ResolveText(f.itemKeys.at(k)))) {
                v.choice = k;
                return {};
            }
        }
        return Refusal(QStringLiteral("%1 takes %2 or %3 (0 or 1)")
                           .arg(name, SettingsTables::ResolveText(f.itemKeys.at(0)),
                                SettingsTables::ResolveText(f.itemKeys.at(1))));
    }
    case KvSettings::Kind::List:
        break;
    }
    const QStringList items = KvListItems(f, v);
    int index = OptionTables::IndexByTextExact(items, value);
    if (index < 0)
        index = OptionTables::IndexByText(items, value);
    // A code-page item may also be named by its code ("850").
    if (index < 0 && f.read == KvSettings::ReadRule::ByCode) {
        for (int k = 0; k < items.size() && index < 0; ++k)
            if (OptionTables::EqualsIgnoringAsciiCase(OptionTables::ItemCode(items.at(k)), value))
                index = k;
    }
    if (index < 0)
        return Refusal(QStringLiteral("%1 has no entry \"%2\"; entries: %3")
                           .arg(name, value, items.join(QStringLiteral(", "))));
    if (f.control == QLatin1String("cmbProtocol") && index != v.list.selected &&
        !m.protocolEnabled())
        return Refusal(QStringLiteral("%1 cannot be changed on this model").arg(name));
    v.list.selected = index;
    // The window's change handlers.
    if (f.control == QLatin1String("cmbProtocol"))
        m.cmbProtocolChange();
    else if (f.control == QLatin1String("cmbJudgePaperMode"))
        m.cmbJudgePaperModeChange();
    return {};
}

Result<std::unique_ptr<WindowSettings>> WindowSettings::ForSession(PrinterSession& session) {
    const QString className =
        SettingsTables::WindowClassForModel(session.Model(), [&session](const QString& version) {
            // A printer that does not tell its version gets the window of
            // the older firmware, as in the main window.
            return IdentityQueries::CheckFirmwareVersion(session, version).ValueOr(false);
        });
    auto made = Make(className, session.Model());
    if (!made)
        return Fail(code::Refused, QString(),
                    QStringLiteral("%1 has no settings window").arg(session.Model()));
    return made;
}

Result<std::unique_ptr<WindowSettings>> WindowSettings::ForWindow(const QString& className,
                                                                  const QString& model) {
    auto made = Make(className, model);
    if (!made)
        return Fail(code::Refused, QString(),
                    QStringLiteral("there is no settings window %1").arg(className));
    return made;
}

QStringList WindowSettings::Names() const {
    QStringList names;
    for (const NamedValue& v : Values())
        names << v.name;
    return names;
}

std::optional<QString> WindowSettings::Value(const QString& name) const {
    for (const NamedValue& v : Values())
        if (v.name == name)
            return v.value;
    return std::nullopt;
}

bool WindowSettings::IsIdentity(const QString& name) {
    static const QStringList prefixes{QStringLiteral("txtIP"), QStringLiteral("txtSubnet"),
                                      QStringLiteral("txtGateway"), QStringLiteral("txtBTName"),
                                      QStringLiteral("txtBTPWD")};
    for (const QString& p : prefixes)
        if (name.startsWith(p))
            return true;
    return false;
}

Result<void> WindowSettings::SetAll(const std::vector<NamedValue>& values) {
    const QStringList leading = LeadingNames();
    for (const QString& lead : leading)
        for (const NamedValue& v : values)
            if (v.name == lead)
                if (auto r = Set(v.name, v.value); !r)
                    return r;
    for (const NamedValue& v : values)
        if (!leading.contains(v.name))
            if (auto r = Set(v.name, v.value); !r)
                return r;
    return {};
}

std::vector<Difference> Compare(const std::vector<NamedValue>& left,
                                const std::vector<NamedValue>& right) {
    std::vector<Difference> out;
    QSet<QString> seen;
    for (const NamedValue& l : left) {
        seen.insert(l.name);
        const NamedValue* match = nullptr;
        for (const NamedValue& r : right)
            if (r.name == l.name)
                match = &r;
        if (!match || match->value != l.value)
            out.push_back({l.name, l.value, match ? match->value : QString(),
                           WindowSettings::IsIdentity(l.name)});
    }
    for (const NamedValue& r : right)
        if (!seen.contains(r.name))
            out.push_back({r.name, QString(), r.value, WindowSettings::IsIdentity(r.name)});
    return out;
}

} // namespace pellum::settings
