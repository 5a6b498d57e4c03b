#include "pic.h"

#include <array>

#include "ports.h"
#include "timeline.h"

namespace pc {

std::uint8_t timeline_state::irq_requested = 0;

namespace {

// IRQ n arrives through vector 8 + n (the BIOS's setting of the master PIC).
constexpr std::uint8_t kIrqBase = 8;
constexpr int kIrqLines = 8;
constexpr std::uint16_t kPortCommand = 0x20;
constexpr std::uint8_t kNonSpecificEoi = 0x20;

void unhandled_irq() { pic_write_command(kNonSpecificEoi); }
void iret() {}

std::array<Isr, 256> make_vectors() {
  std::array<Isr, 256> vectors{};
  vectors.fill(iret);
  for (int irq = 0; irq < kIrqLines; ++irq) vectors[kIrqBase + irq] = unhandled_irq;
  return vectors;
}

std::array<Isr, 256> g_vectors = make_vectors();
std::uint8_t& g_irr = timeline_state::irq_requested;  // requested (the timeline looks at it at every contact)
std::uint8_t g_isr = 0;  // in service
bool g_interrupts_enabled = true;

}  // namespace

Isr getvect(std::uint8_t vector) { return g_vectors[vector]; }
void setvect(std::uint8_t vector, Isr handler) { g_vectors[vector] = handler ? handler : iret; }

void raise_irq(int irq) { g_irr = static_cast<std::uint8_t>(g_irr | (1u << irq)); }

void deliver_interrupts() {
  if (g_irr == 0) return;  // the common case: nothing requested
  while (g_interrupts_enabled) {
    int chosen = -1;
    for (int irq = 0; irq < kIrqLines; ++irq) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
      if (g_isr & bit) return;  // this one, or one of higher priority, is still being served
      if (g_irr & bit) {
        chosen = irq;
        break;
      }
    }
    if (chosen < 0) return;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << chosen);
    g_irr = static_cast<std::uint8_t>(g_irr & ~bit);
    g_isr = static_cast<std::uint8_t>(g_isr | bit);
    // The CPU clears IF on entry; IRET restores it.
    g_interrupts_enabled = false;
    g_vectors[kIrqBase + chosen]();
    g_interrupts_enabled = true;
  }
}

bool in_interrupt() { return !g_interrupts_enabled; }

void pic_write_command(std::uint8_t value) {
  if (value != kNonSpecificEoi) return;
  // Non-specific EOI: clears the highest-priority bit in service.
  for (int irq = 0; irq < kIrqLines; ++irq) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
    if (g_isr & bit) {
      g_isr = static_cast<std::uint8_t>(g_isr & ~bit);
      return;
    }
  }
}

void pic_reset() {
  g_vectors = make_vectors();
  g_irr = 0;
  g_isr = 0;
  g_interrupts_enabled = true;
  install_port(kPortCommand, nullptr, [](std::uint16_t, std::uint8_t value) { pic_write_command(value); });
}

}  // namespace pc
