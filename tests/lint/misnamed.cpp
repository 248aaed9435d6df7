// SPDX-License-Identifier: GPL-3.0-or-later
// Names the naming rule refuses (one of each kind it sets), beside names it keeps: read by
// naming.sh to show the rule in force. Not part of the build.

namespace BadSpace {}

struct bad_type {};

int BadFunction(int BadParameter) { return BadParameter; }

constexpr int badConstant = 1;

class Holder {
public:
    int Method() const { return member + m_shown; }
    void MoveFirst() {}
    void cmdSearch_Click() {}

private:
    int member = 0;
    int m_shown = kShown;
    static constexpr int kShown = 2;
};
