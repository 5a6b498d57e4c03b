#!/usr/bin/env python3
"""Finds a way through a compiled-in level and writes it as a key script.

    python3 tools/route/plan.py LEVEL [--out FILE] [--beam W] [--branch B] [--quick]

    e.g.  python3 tools/route/plan.py 1 --out game/tests/routes/level1.script

LEVEL is 1, 2 or 3. The levels are read from game/levels.cpp; the rules are
modelled in sim.py. The plan is searched in legs: from where the player rests,
a shortest-time search (by the longest durations of the moves) to a gold,
first without digging, then, for gold that no walk reaches, with holes dug
next to that gold or, when the player is shut in, next to him. A beam search
over the order of the gold keeps the W quickest partial plans, each tried
towards its B nearest gold; then (unless --quick) runs of gold are moved
about in the order while that makes the level quicker. After the last gold
the exit opens and a last leg climbs to row 1. The script presses each key
for 5 ms at the moment the model says the previous move, its falls and their
slack have ended. Level 1 takes a few minutes, the others about one.
game/tests/route_test.cpp plays the scripts on the game itself.
"""

import argparse
import heapq
import itertools
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # no cache folder left in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import sim  # noqa: E402
from sim import GOLD, Invalid, idx  # noqa: E402

MOVES = ('left', 'right', 'up', 'down')
PRESS_MS = 5


def hole_cells(s):
    return frozenset((x, y) for x, y, _ in s.holes)


def wait_for_hole(s):
    """Time until the oldest hole is surely brick again."""
    if not s.holes:
        return None
    first = min(p for _, _, p in s.holes) + sim.HOLE_BRICK + 40
    return max(0.0, first - s.t) + 1


class Step:
    """One node of a search tree: the state and how it was reached."""
    __slots__ = ('state', 'parent', 'action', 'wait')

    def __init__(self, state, parent=None, action=None, wait=0.0):
        self.state, self.parent, self.action, self.wait = state, parent, action, wait

    def actions(self):
        out = []
        n = self
        while n.parent is not None:
            out.append((n.action, n.wait))
            n = n.parent
        return out[::-1]


def near(cell, zones, radius):
    return any(abs(cell[0] - zx) <= radius and abs(cell[1] - zy) <= radius for zx, zy in zones)


def search(start, goal, dig_zones=None, radius=3, max_holes=6, limit=400000):
    """Shortest-time search from `start` to a state for which goal(prev, new)
    holds. Digs are tried only next to dig_zones. Returns a Step or None."""
    tie = itertools.count()
    heap = [(start.t, next(tie), Step(start))]
    seen = set()
    while heap:
        _, _, node = heapq.heappop(heap)
        s = node.state
        k = (s.key(), hole_cells(s))
        if k in seen:
            continue
        seen.add(k)
        if len(seen) > limit:
            return None
        tries = [(m, 0.0) for m in MOVES]
        if dig_zones and len(s.holes) < max_holes:
            dx = -1 if s.facing == 0 else 1
            if near((s.x + dx, s.y + 1), dig_zones, radius):
                tries.append(('space', 0.0))
        w = wait_for_hole(s)
        if w is not None:
            tries.append((None, w))
        for action, wait in tries:
            try:
                n = s.act(action, wait)
            except Invalid:
                continue
            if action is not None and n.key() == s.key() and len(n.holes) == len(s.holes) \
                    and n.gold_present == s.gold_present:
                continue  # the key did nothing
            child = Step(n, node, action, wait)
            if goal(s, n):
                return child
            if (n.key(), hole_cells(n)) not in seen:
                heapq.heappush(heap, (n.t, next(tie), child))
    return None


def reachable_gold(start):
    """Every gold the player can take from `start` without digging: the
    earliest Step that takes each."""
    tie = itertools.count()
    heap = [(start.t, next(tie), Step(start))]
    seen = set()
    first = {}
    while heap:
        _, _, node = heapq.heappop(heap)
        s = node.state
        k = (s.key(), hole_cells(s))
        if k in seen:
            continue
        seen.add(k)
        tries = [(m, 0.0) for m in MOVES]
        w = wait_for_hole(s)
        if w is not None:
            tries.append((None, w))
        for action, wait in tries:
            try:
                n = s.act(action, wait)
            except Invalid:
                continue
            child = Step(n, node, action, wait)
            for g in n.collected[len(s.collected):]:
                if g not in first:
                    first[g] = child
            if (n.key(), hole_cells(n)) not in seen:
                heapq.heappush(heap, (n.t, next(tie), child))
    return first


def remaining(s):
    return [(x, y) for y in range(1, sim.ROWS + 1) for x in range(1, sim.COLUMNS + 1)
            if s.map[idx(x, y)] == GOLD]


def takes(g):
    return lambda prev, new: g in new.collected[len(prev.collected):]


def dig_leg(s, targets, enclosed):
    """A leg that digs its way to one of `targets`, gold that no walk
    reaches: holes are dug only next to that gold, or next to the player
    when he is shut in."""
    zones = list(targets) + ([(s.x, s.y)] if enclosed else [])
    goal = lambda prev, new: any(g in targets for g in new.collected[len(prev.collected):])
    return search(s, goal, dig_zones=zones, radius=3, limit=60000)


def replay(s, acts):
    """The state after `acts` from `s`, or None where a move goes otherwise."""
    try:
        for action, wait in acts:
            s = s.act(action, wait)
    except Invalid:
        return None
    return s


class Plan:
    __slots__ = ('state', 'actions', 'digs', 'first')

    def __init__(self, state, actions, digs):
        self.state, self.actions, self.digs = state, actions, digs
        self.first = None

    def reachable(self):
        if self.first is None:
            self.first = reachable_gold(self.state)
        return self.first


def extend(plan, leg_step):
    acts = leg_step.actions()
    digs = plan.digs + sum(1 for a, _ in acts if a == 'space')
    return Plan(leg_step.state, plan.actions + acts, digs)


def opened(level):
    """The level as it is once the exit is open: no gold, ladders for the
    hidden ones."""
    rows, start = level
    s = sim.State(rows, start)
    for i, v in enumerate(s.map):
        if v == sim.HIDDEN:
            s.map[i] = sim.LADDER
        elif v == GOLD:
            s.map[i] = sim.EMPTY
    s.gold_present = s.gold_num + 1
    s.exit_open = True
    return s


def place(base, x, y, facing):
    """The player put at (x, y) and left to come to rest."""
    s = base.copy()
    s.x, s.y, s.facing = x, y, facing
    s.settled = True
    s.posture = 2 if s.map[idx(x, y)] == sim.ROPE else 1
    return s.act(None)


def exit_times(level):
    """For every cell, the least time from resting there (after falling from
    it) to row 1 on the opened level."""
    base = opened(level)
    states = {}
    todo = []
    for y in range(1, sim.ROWS + 1):
        for x in range(1, sim.COLUMNS + 1):
            if base.map[idx(x, y)] in (sim.BRICK, sim.CONCRETE):
                continue
            for facing in (0, 1):
                try:
                    n = place(base, x, y, facing)
                except Invalid:
                    continue
                todo.append(n)
    edges = {}
    finish = {}
    while todo:
        s = todo.pop()
        k = s.key()
        if k in states:
            continue
        states[k] = s
        if s.done or s.y == 1:
            finish[k] = 0.0
            continue
        out = []
        for m in MOVES:
            try:
                n = s.act(m)
            except Invalid:
                continue
            if n.done:
                finish[k] = min(finish.get(k, 1e18), n.t - s.t)
            elif n.key() != k:
                out.append((n.key(), n.t - s.t))
                if n.key() not in states:
                    todo.append(n)
        edges[k] = out
    back = {}
    for k, out in edges.items():
        for n, c in out:
            back.setdefault(n, []).append((k, c))
    dist = dict(finish)
    heap = [(c, k) for k, c in finish.items()]
    heapq.heapify(heap)
    while heap:
        c, k = heapq.heappop(heap)
        if c > dist.get(k, 1e18):
            continue
        for p, w in back.get(k, ()):
            if c + w < dist.get(p, 1e18):
                dist[p] = c + w
                heapq.heappush(heap, (c + w, p))
    by_cell = {}
    for y in range(1, sim.ROWS + 1):
        for x in range(1, sim.COLUMNS + 1):
            best = None
            for facing in (0, 1):
                try:
                    n = place(base, x, y, facing)
                except Invalid:
                    continue
                d = dist.get(n.key())
                if d is not None and (best is None or d < best):
                    best = d
            if best is not None:
                by_cell[(x, y)] = best
    return by_cell


def solve(level, beam=12, branch=3, per_gold=1500.0, log=print):
    exits = exit_times(level)
    far = 60000.0

    def score(plan):
        s = plan.state
        left = remaining(s)
        if not left:
            return s.t + exits.get((s.x, s.y), far)
        first = plan.reachable()
        worst = 0.0
        for g in left:
            if g in first:
                d = first[g].state.t - s.t
            else:  # dug to: a rough guess from the distance
                d = 2000.0 + 200.0 * (abs(g[0] - s.x) + abs(g[1] - s.y))
            worst = max(worst, d + exits.get(g, far))
        return s.t + per_gold * (len(left) - 1) + worst

    start = sim.start_state(level)
    plans = [Plan(start, [], 0)]
    done = []
    dig_cache = {}
    while plans:
        children = []
        for plan in plans:
            s = plan.state
            left = remaining(s)
            if not left:
                leg = search(s, lambda prev, new: new.done)
                if leg is not None:
                    done.append(extend(plan, leg))
                continue
            first = plan.reachable()
            options = sorted(first.items(), key=lambda kv: kv[1].state.t)[:branch]
            legs = [step for _, step in options]
            unreached = [g for g in left if g not in first]
            if unreached:
                # Gold that no walk reaches: dig towards it.
                ck = (s.key(), hole_cells(s), tuple(unreached))
                leg = None
                if ck in dig_cache:
                    acts = dig_cache[ck]
                    if acts is not None:
                        end = replay(s, acts)
                        if end is not None and any(g in unreached for g in end.collected[len(s.collected):]):
                            leg = (end, acts)
                if leg is None and (ck not in dig_cache or dig_cache[ck] is not None):
                    found = dig_leg(s, unreached, enclosed=not first)
                    dig_cache[ck] = found.actions() if found else None
                    if found:
                        leg = (found.state, found.actions())
                if leg is not None:
                    children.append(Plan(leg[0], plan.actions + leg[1],
                                         plan.digs + sum(1 for a, _ in leg[1] if a == 'space')))
            for step in legs:
                children.append(extend(plan, step))
        unique = []
        keys = set()
        for p in children:
            k = (p.state.key(), tuple(sorted(remaining(p.state))), hole_cells(p.state))
            if k in keys:
                continue
            keys.add(k)
            unique.append(p)
        unique.sort(key=score)
        plans = unique[:beam]
        if plans:
            best = plans[0]
            log('  %d gold left, best at %.1f s, bound %.1f s' % (
                len(remaining(best.state)), best.state.t / 1000, score(best) / 1000))
    if not done:
        return None
    return min(done, key=lambda p: p.state.t)


class Realizer:
    """Plays an order of gold leg by leg, each leg the quickest the searches
    find; remembers every prefix, as the improvements below change an order
    from some position on."""

    def __init__(self, level):
        self.start = sim.start_state(level)
        self.memo = {(): (self.start, [], 0)}
        self.ends = {}

    def leg(self, s, g):
        found = search(s, takes(g))
        if found is None:
            first = reachable_gold(s)
            found = dig_leg(s, [g], enclosed=not first)
        return found

    def prefix(self, order):
        order = tuple(order)
        i = len(order)
        while order[:i] not in self.memo:
            i -= 1
        s, acts, digs = self.memo[order[:i]]
        for j in range(i, len(order)):
            if s is None:
                pass
            elif order[j] not in s.collected:
                found = self.leg(s, order[j])
                if found is None:
                    s = None
                else:
                    leg = found.actions()
                    s, acts = found.state, acts + leg
                    digs += sum(1 for a, _ in leg if a == 'space')
            self.memo[order[:j + 1]] = (s, acts, digs)
        return self.memo[order]

    def whole(self, order):
        """The finished plan for `order`, or None."""
        order = tuple(order)
        if order in self.ends:
            return self.ends[order]
        s, acts, digs = self.prefix(order)
        plan = None
        if s is not None:
            found = search(s, lambda prev, new: new.done)
            if found is not None:
                leg = found.actions()
                plan = Plan(found.state, acts + leg, digs)
        self.ends[order] = plan
        return plan


def improve(level, plan, reach=6, log=print):
    """Moves runs of one to three gold to other places in the order, up to
    `reach` places away, while that makes the level quicker to finish."""
    real = Realizer(level)
    order = list(plan.state.collected)
    best = real.whole(order) or plan
    better = True
    while better:
        better = False
        for length in (1, 2, 3):
            for i in range(len(order) - length + 1):
                run = order[i:i + length]
                rest = order[:i] + order[i + length:]
                for j in range(max(0, i - reach), min(len(rest), i + reach) + 1):
                    if j == i:
                        continue
                    trial = rest[:j] + run + rest[j:]
                    p = real.whole(trial)
                    if p is not None and p.state.t < best.state.t - 1:
                        best, order, better = p, list(p.state.collected), True
                        log('  %.1f s' % (best.state.t / 1000))
                        break
                if better:
                    break
            if better:
                break
    return best


def key_word(action, prev, new):
    """A key as the script's comments name it: a sideways key that only
    turns the player is a turn."""
    if action in ('left', 'right') and (new.x, new.y) == (prev.x, prev.y) and new.facing != prev.facing:
        return 'turn ' + action
    return {'space': 'dig'}.get(action, action)


def run_length(words):
    out = []
    for w in words:
        if out and out[-1][0] == w:
            out[-1][1] += 1
        else:
            out.append([w, 1])
    return ', '.join(w if n == 1 else '%s x%d' % (w, n) for w, n in out)


def join_notes(notes):
    """'gold 3,1 walking; gold 4,1 walking' as 'walks into the gold at 3,1 4,1'."""
    out = []
    for n in notes:
        words = n.split(' ')
        if out and words[0] == 'gold' and len(words) == 3:
            last = out[-1]
            if last[0] == 'gold' and last[2] == words[2]:
                last[1].append(words[1])
                continue
        out.append([words[0], [words[1]], words[2]] if words[0] == 'gold' and len(words) == 3 else [n])
    verbs = {'walking': 'walks', 'climbing': 'climbs', 'falling': 'falls', 'dropping': 'drops'}
    return '; '.join('%s into the gold at %s' % (verbs[o[2]], ' '.join(o[1])) if len(o) == 3 else o[0]
                     for o in out)


def script(level, plan, title):
    """The plan as a ZINDREL_SCRIPT timeline, replayed through the model.
    Comments head each stretch up to something worth naming (gold, a dig, a
    false brick, the exit); a row of gold taken one key at a time is one
    stretch."""
    s = sim.start_state(level)
    groups = []  # [from, to, [(at, key, word)], [notes], ends in gold taken one key at a time]
    current = []

    def close(end, notes):
        if not current:
            return
        single_gold = len(current) == 1 and notes and all(n.startswith('gold ') for n in notes)
        if single_gold and groups and groups[-1][4]:
            g = groups[-1]
            g[1] = (end.x, end.y)
            g[2] += current
            g[3] += notes
        else:
            start = groups[-1][1] if groups else plan_start
            groups.append([start, (end.x, end.y), list(current), list(notes), bool(single_gold or notes and all(
                n.startswith('gold ') for n in notes))])
        current.clear()

    plan_start = (s.x, s.y)
    lines = ['# ' + title,
             '# Times in ms from the start of the attempt. Each key is pressed for 5 ms',
             '# once the previous move and its falls have surely ended.']
    pending = []
    for action, wait in plan.actions:
        at = s.t + wait
        n = s.act(action, wait)
        notes = list(n.events[len(s.events):])
        if action is None:
            pending += notes
            close(s, pending)
            pending = []
            groups.append([(s.x, s.y), (s.x, s.y), [], ['wait %.1f s: the holes close again' % (wait / 1000)], False])
            s = n
            continue
        current.append((at, action, key_word(action, s, n)))
        pending += notes
        s = n
        if notes:
            close(s, pending)
            pending = []
    close(s, pending)
    assert s.done, 'the plan does not finish the level'
    for start, end, keys, notes, _ in groups:
        if keys:
            head = '# %d,%d to %d,%d: %s' % (start + end + (run_length([w for _, _, w in keys]),))
            if notes:
                head += '; ' + join_notes(notes)
        else:
            head = '# ' + join_notes(notes)
        lines.append(head)
        for at, key, _ in keys:
            lines.append('%.1f press %s' % (at, key))
            lines.append('%.1f release %s' % (at + PRESS_MS, key))
    lines.append('# row %d reached at %.1f s' % (s.y, s.t / 1000))
    return '\n'.join(lines) + '\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('level', type=int, choices=(1, 2, 3))
    ap.add_argument('--beam', type=int, default=60, help='partial plans kept at each step')
    ap.add_argument('--branch', type=int, default=5, help='nearest gold tried from each partial plan')
    ap.add_argument('--per-gold', type=float, default=1500.0,
                    help='ms a plan is charged for each gold still to take')
    ap.add_argument('--quick', action='store_true',
                    help='skip moving gold about in the order afterwards')
    ap.add_argument('--out')
    args = ap.parse_args()
    level = sim.load_levels()[args.level - 1]
    plan = solve(level, beam=args.beam, branch=args.branch, per_gold=args.per_gold, log=lambda m: print(m, file=sys.stderr))
    if plan is None:
        print('no plan found', file=sys.stderr)
        return 1
    if not args.quick:
        plan = improve(level, plan, log=lambda m: print(m, file=sys.stderr))
    presses = sum(1 for a, _ in plan.actions if a is not None)
    title = 'Level %d: all %d gold, then row 1; %d keys, %d digs, %.1f s' % (
        args.level, plan.state.gold_num, presses, plan.digs, plan.state.t / 1000)
    text = script(level, plan, title)
    if args.out:
        Path(args.out).write_text(text)
    else:
        sys.stdout.write(text)
    print(title, file=sys.stderr)
    return 0


if __name__ == '__main__':
    sys.exit(main())
