package com.quillmar.gnupg.demo;

import com.quillmar.gnupg.GnuPGContext;

/** Shows the bridge at work. */
public final class Demo {
    private Demo() {
    }

    public static void main(String[] args) {
        try (GnuPGContext ctx = new GnuPGContext()) {
            System.out.println("engine version:   " + ctx.getEngineVersion());
            System.out.println("engine file name: " + ctx.getEngineFileName());
            System.out.println("armor on a new context:     " + ctx.getArmor());
            System.out.println("text mode on a new context: " + ctx.getTextMode());
            ctx.setArmor(false);
            ctx.setTextMode(false);
            System.out.println("after switching both off:   armor " + ctx.getArmor() + ", text mode " + ctx.getTextMode());
        }
        System.out.println("context released");
    }
}
