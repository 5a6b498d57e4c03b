"""A model of the game's movement, gold, exit and hole rules, one pass at a
time, on a timeline of the longest each move can take.

The planner (plan.py) drives it one key at a time: a key is pressed, held
for one pass and released, then passes run with no key until the player is
at rest again. Every animation is charged its longest duration under the
game timer, so the next key of a script made from these times always comes
after the previous move and its falls have ended, whatever the phase of the
timer and the retrace.

Holes are tracked with the time of the key that dug them: a hole reads as
open until shortly before it turns solid; a move that reads a hole's cell
while it may be changing, or that leaves the player inside a hole that may
close on him, makes the plan invalid.
"""

import re
from pathlib import Path

EMPTY, BRICK, FALSE_BRICK, CONCRETE, LADDER, ROPE, HIDDEN, GOLD = range(8)
HALF_FILLED, NEARLY_FILLED = 13, 14
COLUMNS, ROWS = 35, 22

GLYPHS = {'.': EMPTY, '#': BRICK, 'x': FALSE_BRICK, '%': CONCRETE, 'H': LADDER,
          '-': ROPE, 'h': HIDDEN, '$': GOLD, 'E': 9}

# Longest durations in ms under the game timer (36.41 ticks a second, the
# pause ending at the timer count's restarts every 13.73 ms, 70.086 frames a
# second). A step of a walk or climb is one retrace wait plus a short pause
# that ends before the next frame.
FRAME = 1000 / 70.086
RESTART = 1000 / 72.828
TICK = 2 * RESTART
WALK = 9 * FRAME + 12          # nine frames, the last pause after the ninth
CLIMB = 9 * FRAME + RESTART
FALL = 9 * RESTART             # nine 14 ms pauses, each ended by a restart
LAND = FRAME                   # the landing waits for a retrace
TURN = 8 * RESTART + 3         # 220 ms: each restart counts double
DIG = 5 * 27.5                 # five 50 ms pauses
EXIT = 3 * 81                  # three 150 ms notes
GAP = 30                       # slack after every move before the next key

# A hole, counted from the key that dug it: its cell reads brick until the
# dig's animation has ended, is open until tick 219 (code 13), 14 from tick
# 224, brick from tick 229, when it kills a player inside. Reads near these
# moments are not trusted.
HOLE_DUG = DIG + 2
HOLE_SOLID = 218 * TICK            # earliest moment of code 13
HOLE_BRICK = 229 * TICK            # latest moment of code 1
HOLE_SAFE_LEAVE = HOLE_SOLID - 60  # the player is out of the hole by then
UNSURE = ((-2, HOLE_DUG + 2), (HOLE_SOLID - 40, HOLE_BRICK + 40))


def load_levels(source=None):
    """The three levels, read from the game's own source."""
    if source is None:
        source = Path(__file__).resolve().parents[2] / 'game' / 'levels.cpp'
    text = Path(source).read_text()
    levels = []
    for name in ('kMap', 'kMap1', 'kMap3'):
        block = text.split('constexpr Picture ' + name + ' = {')[1].split('};')[0]
        rows = re.findall(r'"([^"]*)"', block)
        assert len(rows) == ROWS and all(len(r) == COLUMNS for r in rows)
        levels.append(rows)
    starts = [tuple(int(v) for v in m) for m in
              re.findall(r'make_level\((\d+), (\d+), kMap\d?\)', text)]
    assert len(starts) == 3
    return [(rows, start) for rows, start in zip(levels, starts)]


def idx(x, y):
    return x + COLUMNS * y - 36


class Invalid(Exception):
    """The move cannot be trusted on the timeline (or kills the player)."""


class State:
    __slots__ = ('map', 'x', 'y', 'facing', 'posture', 'settled', 'gold_num',
                 'gold_present', 'exit_open', 't', 'holes', 'done', 'dead',
                 'collected', 'events', 'reads', 'visited', 'dur')

    def __init__(self, rows, start):
        self.map = bytearray(GLYPHS[c] for r in rows for c in r)
        self.x, self.y = start
        self.facing = 0
        self.posture = 1
        self.settled = False
        self.gold_num = sum(1 for v in self.map if v == GOLD)
        self.gold_present = 0
        self.exit_open = False
        self.t = 0.0
        self.holes = ()   # (x, y, time of the key that dug it)
        self.done = False
        self.dead = False
        self.collected = ()  # gold cells in the order taken
        self.events = ()     # what happened, in words, for the scripts' comments
        self.reads = None
        self.visited = None
        self.dur = 0.0

    def copy(self):
        s = State.__new__(State)
        for k in State.__slots__:
            setattr(s, k, getattr(self, k))
        s.map = bytearray(self.map)
        return s

    def key(self):
        return (self.x, self.y, self.facing, self.posture, self.settled)

    # --- the working map -------------------------------------------------
    def cell(self, x, y):
        i = idx(x, y)
        if self.reads is not None:
            self.reads.add(i)
        return self.map[i]

    def set_cell(self, x, y, v):
        self.map[idx(x, y)] = v

    def _refill_holes(self, now):
        """Holes that are surely brick again by `now` become brick."""
        keep = []
        for hx, hy, p in self.holes:
            if now >= p + HOLE_BRICK + 40:
                self.map[idx(hx, hy)] = BRICK
            else:
                keep.append((hx, hy, p))
        self.holes = tuple(keep)

    # --- moves -----------------------------------------------------------
    def _spend(self, ms):
        self.dur += ms

    def _moved(self):
        self.visited.append((self.x, self.y))

    def _note(self, text):
        self.events = self.events + (text,)

    def _take_gold(self, way):
        self.gold_present += 1
        self.collected = self.collected + ((self.x, self.y),)
        self.set_cell(self.x, self.y, EMPTY)
        self._note('gold %d,%d %s' % (self.x, self.y, way))

    def _open_exit(self):
        self.gold_present += 1
        self.exit_open = True
        self._spend(EXIT)
        self._note('the exit opens')
        for i, v in enumerate(self.map):
            if v == HIDDEN:
                self.map[i] = LADDER
        self.settled = False

    def _support(self):
        c = self.cell(self.x, self.y)
        if c == LADDER:
            if not self.settled:
                self.settled = True
                self.posture = 1
            return
        if c not in (EMPTY, FALSE_BRICK, HIDDEN, GOLD):
            return
        if self.y == ROWS:
            self.settled = True
            self.posture = 1
            return
        b = self.cell(self.x, self.y + 1)
        if b in (BRICK, CONCRETE, LADDER):
            if not self.settled:
                self._spend(LAND)
                self.settled = True
                self.posture = 1
        elif b in (EMPTY, FALSE_BRICK, HIDDEN):
            self._spend(FALL)
            self.y += 1
            self._moved()
            if b == FALSE_BRICK:
                self._note('through the false brick at %d,%d' % (self.x, self.y))
            self.settled = False
            self.posture = 3
        elif b == ROPE:
            self._spend(FALL)
            self.y += 1
            self._moved()
            self.settled = True
            self.posture = 2
        elif b == GOLD:
            self._spend(FALL)
            self.y += 1
            self._moved()
            self._take_gold('falling')
            self.settled = False
            self.posture = 3

    def _walk_or_turn(self, dx):
        if not self.settled:
            return
        side = 0 if dx < 0 else 1
        room = self.x >= 2 if dx < 0 else self.x <= 34
        if self.facing == side and room:
            nx = self.x + dx
            n = self.cell(nx, self.y)
            if n in (EMPTY, LADDER, HIDDEN, ROPE):
                self._spend(WALK)
                self.x = nx
                self._moved()
                self.posture = 2 if n == ROPE else 1
            elif n == GOLD and self.y < ROWS and self.cell(nx, self.y + 1) == FALSE_BRICK:
                self._spend(WALK)
                self.x = nx
                self._moved()
                self.posture = 1
                self.settled = False
                self._note('steps onto the gold at %d,%d, which stays: a false brick below' % (nx, self.y))
            elif n == GOLD:
                self._spend(WALK)
                self.x = nx
                self._moved()
                self._take_gold('walking')
                self.posture = 1
        if self.settled and self.facing != side:
            self._spend(TURN)
            self.facing = side

    def _climb_up(self):
        if self.cell(self.x, self.y) != LADDER or self.y <= 1:
            return
        a = self.cell(self.x, self.y - 1)
        if a not in (EMPTY, LADDER, ROPE, HIDDEN, GOLD):
            return
        self._spend(CLIMB)
        self.y -= 1
        self._moved()
        if a == GOLD:
            self._take_gold('climbing')
        self.settled = True

    def _down(self):
        if self.y == ROWS:
            return
        c = self.cell(self.x, self.y)
        b = self.cell(self.x, self.y + 1)
        drop = climb = gold = False
        if c in (EMPTY, LADDER):
            drop = b in (EMPTY, FALSE_BRICK, HIDDEN)
            climb = b == LADDER
            gold = b == GOLD
        elif c == ROPE:
            drop = b in (EMPTY, FALSE_BRICK)
            climb = b == LADDER
        if drop:
            self._spend(FALL)
            self.y += 1
            self._moved()
            if b == FALSE_BRICK:
                self._note('through the false brick at %d,%d' % (self.x, self.y))
            self.settled = False
        elif climb:
            self._spend(CLIMB)
            self.y += 1
            self._moved()
            self.settled = True
        elif gold:
            self._spend(CLIMB)
            self.y += 1
            self._moved()
            self._take_gold('dropping')
            self.settled = False

    def _can_dig(self, s):
        x, y = self.x, self.y
        if self.posture == 3 or y > 21:
            return False
        bbb = self.cell(s, y + 1) == BRICK
        held = (bbb and self.cell(x, y + 1) != EMPTY) or (self.cell(x, y) == ROPE and bbb)
        if not held:
            return False
        return self.cell(s, y) in (EMPTY, HIDDEN)

    def _dig(self, now):
        x = self.x
        for side, s, ok in ((0, x - 1, x >= 2), (1, x + 1, x <= 34)):
            if self.facing == side and ok and self._can_dig(s):
                self._spend(DIG)
                self.set_cell(s, self.y + 1, EMPTY)
                self.holes = self.holes + ((s, self.y + 1, now),)
                self._note('digs %d,%d' % (s, self.y + 1))
                return True
        return False

    def _pass(self, key, now):
        """One pass of the loop; True when it may have changed something."""
        before = (self.x, self.y, self.facing, self.posture, self.settled,
                  self.gold_present, self.exit_open, len(self.holes), self.dur)
        if self.gold_present == self.gold_num:
            self._open_exit()
        if self.exit_open and self.y == 1:
            self.done = True
            return False
        self._support()
        if key == 'left':
            self._walk_or_turn(-1)
        elif key == 'right':
            self._walk_or_turn(+1)
        elif key == 'up':
            self._climb_up()
        elif key == 'down':
            self._down()
        elif key == 'space':
            self._dig(now)
        after = (self.x, self.y, self.facing, self.posture, self.settled,
                 self.gold_present, self.exit_open, len(self.holes), self.dur)
        return before != after

    def act(self, key, wait=0.0):
        """The state after pressing `key` (None: no key, just settle) `wait` ms
        after the previous move's slack; raises Invalid."""
        s = self.copy()
        a = s.t + wait
        s._refill_holes(a)
        s.reads = set()
        s.visited = [(s.x, s.y)]
        s.dur = 0.0
        changed = s._pass(key, a)
        passes = 0
        while changed and not s.done:
            changed = s._pass(None, a)
            passes += 1
            if passes > 60:
                raise Invalid('no rest')
        e = a + s.dur + GAP
        # Reads of holes that might be changing during the move.
        hole_at = {idx(hx, hy): p for hx, hy, p in s.holes}
        for i in s.reads:
            p = hole_at.get(i)
            if p is None:
                continue
            for lo, hi in UNSURE:
                if a <= p + hi and e >= p + lo and not (p == a and lo < 0):
                    raise Invalid('hole read while it may change')
        # The player must be out of every hole before it may close on him.
        for cx, cy in s.visited:
            p = hole_at.get(idx(cx, cy))
            if p is not None and e >= p + HOLE_SAFE_LEAVE:
                raise Invalid('in a hole as it closes')
        s.t = e
        s.reads = None
        s.visited = None
        return s


def start_state(level):
    rows, start = level
    s = State(rows, start)
    return s.act(None)
